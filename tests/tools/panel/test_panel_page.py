"""The page in headless Chromium, judged by what a person sees on it."""

import os
import shutil
import tempfile
import time

import pytest

from conftest import poll_until, start_panel, stop_panel

pytestmark = pytest.mark.browser

webdriver = pytest.importorskip("selenium.webdriver")
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

# The screen's layout in its own units (screen.js): the graticule's top and
# height, and where its columns lie.
TOP, HEIGHT, LEFT, WIDTH, SCREEN_WIDTH = 50, 640, 40, 800, 880
A_COLOUR = (0xF0, 0xE0, 0x40)

# Rows (in screen units) of the canvas where a colour lies inside the graticule.
ROWS_OF_COLOUR = """
const [r, g, b] = arguments[0];
const canvas = document.querySelector('#screen');
const scale = canvas.width / arguments[1];
const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
let top = Infinity, bottom = -Infinity, count = 0;
for (let y = Math.ceil(arguments[4] * scale); y < (arguments[4] + arguments[5]) * scale; y++)
  for (let x = Math.ceil(arguments[2] * scale); x < (arguments[2] + arguments[3]) * scale; x++) {
    const i = 4 * (y * canvas.width + x);
    if (Math.abs(image.data[i] - r) < 40 && Math.abs(image.data[i + 1] - g) < 40 && Math.abs(image.data[i + 2] - b) < 40) {
      top = Math.min(top, y); bottom = Math.max(bottom, y); count++;
    }
  }
return { top: top / scale, bottom: bottom / scale, count };
"""


@pytest.fixture(scope="module")
def page():
    panel = start_panel("ZT7QA", "--seed", "3")
    profile = tempfile.mkdtemp(prefix="emulon-chromium-")
    options = webdriver.ChromeOptions()
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                 "--window-size=1280,800"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(executable_path=shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(options=options, service=service)
    driver.set_page_load_timeout(30)
    try:
        driver.get(panel.url)
        yield driver, panel
    finally:
        driver.quit()
        stop_panel(panel)
        shutil.rmtree(profile, ignore_errors=True)


def errors_in_console(driver):
    return [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


def wait_for(driver, script, seconds=10.0):
    return poll_until(lambda: driver.execute_script(script), seconds=seconds)


def set_value(driver, selector, value):
    driver.execute_script("const c = document.querySelector(arguments[0]); c.value = arguments[1];"
                          "c.dispatchEvent(new Event('change'));", selector, str(value))


def test_the_page_loads_with_no_console_error(page):
    driver, _ = page
    assert wait_for(driver, "return document.querySelector('#model').textContent === 'ZT7QA'")
    assert wait_for(driver, "return document.querySelectorAll('#channels .row').length === 4")
    assert errors_in_console(driver) == []
    # Every control has a label.
    unlabelled = driver.execute_script(
        "return [...document.querySelectorAll('input, select')].filter(c => !c.closest('label')).map(c => c.name)")
    assert unlabelled == []


def test_the_trace_of_a_sine_spans_its_rows(page):
    driver, panel = page
    # 1 kHz, 1 V on A's 2 V range: the trace from a quarter to three quarters of the height.
    driver.find_element(By.ID, "run").click()
    assert wait_for(driver, "return window.panelStats.captures > 2")
    rows = poll_until(lambda: (r := driver.execute_script(ROWS_OF_COLOUR, A_COLOUR, SCREEN_WIDTH, LEFT, WIDTH, TOP, HEIGHT))
                      and r["count"] > 100 and r)
    division = HEIGHT / 8
    assert abs(rows["top"] - (TOP + HEIGHT / 4)) < division, rows
    assert abs(rows["bottom"] - (TOP + HEIGHT * 3 / 4)) < division, rows


def test_the_frequency_measurement_follows_the_knob(page):
    driver, _ = page
    measured = "return document.querySelector('[data-measure=frequency-A]')?.textContent"
    assert poll_until(lambda: driver.execute_script(measured) == "1.00 kHz"), driver.execute_script(measured)
    set_value(driver, "[name=siggen-A-frequency]", 2000)
    started = time.monotonic()
    assert poll_until(lambda: driver.execute_script(measured) == "2.00 kHz", seconds=5.0)
    assert time.monotonic() - started < 1.0


def test_a_refused_setting_shows_its_reason(page):
    driver, panel = page
    before = panel.ok("GET", "/api/settings")
    set_value(driver, "[name=siggen-A-amplitude]", 500)
    reason = "return document.querySelector('#siggen-A-error').textContent"
    assert poll_until(lambda: "an amplitude above 0 up to 100 V" in driver.execute_script(reason))
    # The control shows the value in force again, and nothing else changed.
    assert driver.execute_script("return document.querySelector('[name=siggen-A-amplitude]').value") == "1"
    assert panel.ok("GET", "/api/settings") == before
    set_value(driver, "[name=siggen-A-amplitude]", 1)
    assert poll_until(lambda: driver.execute_script(reason) == "")


def test_single_stops_after_one_capture(page):
    driver, panel = page
    driver.find_element(By.ID, "stop").click()
    assert poll_until(lambda: panel.ok("GET", "/api/run")["mode"] == "stop")
    time.sleep(0.3)
    before = driver.execute_script("return window.panelStats.lastCapture")
    driver.find_element(By.TAG_NAME, "body").send_keys("s")
    assert poll_until(lambda: driver.execute_script("return window.panelStats.lastCapture") == before + 1)
    assert poll_until(lambda: "STOP" in driver.find_element(By.ID, "status").text)
    time.sleep(1.0)
    assert driver.execute_script("return window.panelStats.lastCapture") == before + 1


def test_frame_rate_with_four_channels_and_a_screenshot(page, artifacts):
    driver, panel = page
    panel.ok("PUT", "/api/settings", {"channel": [f"{c}:on:range=2V" for c in "ABCD"],
                                      "siggen": [f"{c}:{w}:1kHz:{a}V" for c, w, a in
                                                 zip("ABCD", ("sine", "square", "triangle", "stored1"),
                                                     (1, 0.5, 1.5, 0.8))]})
    driver.find_element(By.TAG_NAME, "body").send_keys(" ")
    assert poll_until(lambda: driver.execute_script("return window.panelStats.captures") > 5 and
                      len(driver.find_elements(By.CSS_SELECTOR, "#measurements tbody tr")) == 4)
    stats = "return [window.panelStats.frames, window.panelStats.captures]"
    frames, captures = driver.execute_script(stats)
    time.sleep(5.0)
    frames_after, captures_after = driver.execute_script(stats)
    print(f"\npanel page, 1,000 samples on 4 channels: {(frames_after - frames) / 5:.1f} frames/s, "
          f"{(captures_after - captures) / 5:.1f} captures/s shown")
    driver.save_screenshot(str(artifacts / "panel.png"))
    # The refusal above is the one failed request.
    assert [e for e in errors_in_console(driver) if "status of 422" not in e["message"]] == []


def test_the_layout_is_usable_at_1024_by_640(page):
    driver, _ = page
    driver.set_window_size(1024, 640)
    layout = """
      const screen = document.querySelector('#screen').getBoundingClientRect();
      const controls = document.querySelector('#controls').getBoundingClientRect();
      return { screen: [screen.left, screen.right, screen.bottom, screen.width], controls: [controls.left, controls.right],
               width: innerWidth, height: innerHeight };"""
    sizes = poll_until(lambda: (l := driver.execute_script(layout)) and l["width"] <= 1024 and l)
    left, right, bottom, width = sizes["screen"]
    # The whole screen is seen, beside the controls, which are all on the page too.
    assert width > 400 and right <= sizes["controls"][0] and bottom <= sizes["height"], sizes
    assert sizes["controls"][1] <= max(sizes["width"], 1000) + 1, sizes
