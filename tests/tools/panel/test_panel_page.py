"""The page in headless Chromium, judged by what a person sees on it."""

import json
import os
import shutil
import tempfile
import time
from pathlib import Path

import pytest

from conftest import poll_until, start_panel, stop_panel

pytestmark = pytest.mark.browser

webdriver = pytest.importorskip("selenium.webdriver")
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

# The screen's layout in its own units (screen.js): the graticule's top and
# height, and where its columns lie.
TOP, HEIGHT, LEFT, WIDTH, SCREEN_WIDTH = 50, 640, 40, 800, 880
DIV = HEIGHT / 8
COLOURS = {"A": (0xF0, 0xE0, 0x40), "B": (0x40, 0xD0, 0xF0), "C": (0xF0, 0x50, 0x60), "D": (0x60, 0xE0, 0x60)}
A_COLOUR = COLOURS["A"]
TRIGGER_COLOUR = (0xFF, 0x70, 0x30)
EXAMPLES = Path(__file__).resolve().parents[3] / "examples"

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


def open_browser(panel, size="1280,800"):
    profile = tempfile.mkdtemp(prefix="emulon-chromium-")
    options = webdriver.ChromeOptions()
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                 f"--window-size={size}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(executable_path=shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(options=options, service=service)
    driver.set_page_load_timeout(30)
    driver.get(panel.url)
    return driver, profile


@pytest.fixture(scope="module")
def page():
    panel = start_panel("ZT7QA", "--seed", "3")
    driver, profile = open_browser(panel)
    try:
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
    # Times in one style: "410 µs (4.10 µs/sample, #12)", never "us".
    labels = driver.execute_script("return [...document.querySelectorAll('#timebase option')].map(o => o.textContent)")
    assert labels and all("us" not in label for label in labels) and any("µs/sample" in label for label in labels)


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


def test_ets_and_oversampling_controls_are_set_or_return_to_the_value_in_force(page):
    driver, panel = page
    before = panel.ok("GET", "/api/settings")
    reason = "return document.querySelector('#timebase-error').textContent"
    value = "return document.querySelector(arguments[0]).value"
    shown = "return document.querySelector('#timebase').selectedOptions[0].textContent"
    for selector, refused, text, in_force in (("#ets", 25, "ETS 25 refused: ZT7QA takes 1 to 20 ETS cycles", "0"),
                                              ("#oversample", 17, "oversampling 17 refused: ZT7QA allows 0 to 16", "1")):
        set_value(driver, selector, refused)
        assert poll_until(lambda: text in driver.execute_script(reason)), driver.execute_script(reason)
        assert driver.execute_script(value, selector) == in_force and panel.ok("GET", "/api/settings") == before
    label = driver.execute_script(shown)
    set_value(driver, "#ets", 10)
    assert poll_until(lambda: panel.ok("GET", "/api/settings")["ets"] == "10")
    # The time/div shown is the ETS interval's; the reason is gone with the change.
    assert poll_until(lambda: driver.execute_script(shown) != label) and driver.execute_script(reason) == ""
    set_value(driver, "#ets", 0)
    assert poll_until(lambda: panel.ok("GET", "/api/settings")["ets"] == "off")
    assert poll_until(lambda: driver.execute_script(shown) == label)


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


def test_each_export_button_downloads_its_format_and_its_metadata(page, tmp_path):
    driver, panel = page
    formats = panel.ok("GET", "/api/unit")["formats"]
    buttons = driver.execute_script(
        "return [...document.querySelectorAll('#export-control button')].map(b => b.dataset.format)")
    assert buttons == formats
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(tmp_path)})
    starts = {"csv": b"time_", "npy": b"\x93NUMPY", "svg": b"<svg", "sr": b"PK\x03\x04", "wav": b"RIFF"}
    for format in formats:
        driver.find_element(By.CSS_SELECTOR, f"#export-control button[data-format={format}]").click()
        data, metadata = tmp_path / f"capture.{format}", tmp_path / f"capture.{format}.json"
        # A download is whole once Chromium has renamed it from its .crdownload.
        assert poll_until(lambda: data.exists() and metadata.exists()), sorted(p.name for p in tmp_path.iterdir())
        assert data.read_bytes().lstrip().startswith(starts[format]), format
        assert json.loads(metadata.read_text())["model"] == "ZT7QA"
    assert driver.execute_script("return document.querySelector('#export-error').textContent") == ""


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
    frames_later, captures_later = driver.execute_script(stats)
    print(f"\npanel page, 1,000 samples on 4 channels: {(frames_later - frames) / 5:.1f} frames/s, "
          f"{(captures_later - captures) / 5:.1f} captures/s shown")
    # The README's picture: the four traces apart, at a desktop's size.
    panel.ok("PUT", "/api/settings", {"position": {"A": 2, "B": 0.5, "C": -1, "D": -2.5}})
    set_viewport(driver, 1400, 900)
    try:
        captures_after(driver, 3)
        driver.save_screenshot(str(artifacts / "panel.png"))
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        panel.ok("PUT", "/api/settings", {"position": {c: 0 for c in "ABCD"}})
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


# Pixels of a colour (within 40 per component) in a box of screen units.
PIXELS_IN_BOX = """
const [r, g, b] = arguments[0];
const canvas = document.querySelector('#screen');
const scale = canvas.width / arguments[1];
const [x0, y0, x1, y1] = arguments[2].map((v) => Math.round(v * scale));
const image = canvas.getContext('2d').getImageData(x0, y0, x1 - x0, y1 - y0);
let count = 0;
for (let i = 0; i < image.data.length; i += 4)
  if (Math.abs(image.data[i] - r) < 40 && Math.abs(image.data[i + 1] - g) < 40 && Math.abs(image.data[i + 2] - b) < 40) count++;
return count;
"""


def pixels(driver, colour, box):
    return driver.execute_script(PIXELS_IN_BOX, colour, SCREEN_WIDTH, box)


def run_state(driver):
    return driver.execute_script("return document.querySelector('#status').dataset.state")


def captures_after(driver, count):
    """Waits for count more captures than now."""
    now = driver.execute_script("return window.panelStats.captures")
    assert poll_until(lambda: driver.execute_script("return window.panelStats.captures") >= now + count)


def reset(panel, **settings):
    """The page's panel back to A's 1 kHz, 1 V sine alone, triggered, running in auto mode."""
    panel.ok("POST", "/api/run", {"mode": "stop", "trigger_mode": "auto"})
    panel.ok("PUT", "/api/settings", {"channel": [f"{c}:{'on' if c == 'A' else 'off'}:range=2V" for c in "ABCD"],
                                      "siggen": ["A:sine:1kHz:1V"], "trigger": "A:rising:0V:delay=-50:auto=100ms",
                                      "timebase": "9", "samples": "1000",
                                      "position": {c: 0 for c in "ABCD"}, **settings})
    panel.ok("POST", "/api/run", {"mode": "run"})


# Above the graticule, where the T marker of a triggered block is drawn.
T_MARKER_BOX = (LEFT, TOP - 16, LEFT + WIDTH, TOP - 1)


def test_the_state_through_triggered_auto_and_armed(page, artifacts):
    driver, panel = page
    reset(panel)
    assert poll_until(lambda: run_state(driver) == "triggered")
    assert "Trig'd" in driver.find_element(By.ID, "status").text
    captures_after(driver, 2)
    assert pixels(driver, TRIGGER_COLOUR, T_MARKER_BOX) > 5
    driver.save_screenshot(str(artifacts / "state-triggered.png"))

    # A level the 0.5 V sine never reaches: auto mode starts blocks by
    # itself, draws no T marker, and says why, in the command line's words.
    panel.ok("PUT", "/api/settings", {"siggen": ["A:sine:1kHz:0.5V"], "trigger": "A:rising:1V:delay=-50:auto=50ms"})
    assert poll_until(lambda: run_state(driver) == "auto")
    captures_after(driver, 2)
    assert pixels(driver, TRIGGER_COLOUR, T_MARKER_BOX) == 0
    hint = "return document.querySelector('#trigger-hint').textContent"
    assert poll_until(lambda: "A never went up through 1 V" in driver.execute_script(hint)), driver.execute_script(hint)
    assert "hysteresis of ZT7QA" in driver.execute_script(hint) and "--" not in driver.execute_script(hint)
    driver.save_screenshot(str(artifacts / "state-auto.png"))

    # Normal mode waits: Armed, and the last trace stays on the screen.
    driver.execute_script("const m = document.querySelector('#trigger-mode'); m.value = 'normal';"
                          "m.dispatchEvent(new Event('change'));")
    assert poll_until(lambda: run_state(driver) == "armed")
    assert "Armed" in driver.find_element(By.ID, "status").text
    shown = driver.execute_script("return window.panelStats.lastCapture")
    time.sleep(0.5)
    assert driver.execute_script("return window.panelStats.lastCapture") == shown
    assert pixels(driver, A_COLOUR, (LEFT, TOP, LEFT + WIDTH, TOP + HEIGHT)) > 200
    assert poll_until(lambda: "never went up" in driver.execute_script(hint))
    driver.save_screenshot(str(artifacts / "state-armed.png"))
    assert panel.ok("GET", "/api/run")["trigger_mode"] == "normal"
    reset(panel)


def test_the_trigger_point_off_the_screen_gets_an_arrow_with_its_time(page, artifacts):
    driver, panel = page
    # The block begins half its length after the trigger: the point lies before the screen.
    reset(panel, trigger="A:rising:0V:delay=50:auto=100ms")
    assert poll_until(lambda: run_state(driver) == "triggered")
    captures_after(driver, 2)
    assert pixels(driver, TRIGGER_COLOUR, T_MARKER_BOX) == 0
    assert pixels(driver, TRIGGER_COLOUR, (LEFT + 2, TOP + 4, LEFT + 24, TOP + 28)) > 10
    # Its time, -3.20 ms from the first sample (half of 1000 samples of 6.4 us), beside the arrow.
    assert "-3.20 ms" in driver.find_element(By.ID, "trigger-delay-time").text or \
        "3.20 ms" in driver.find_element(By.ID, "trigger-delay-time").text
    driver.save_screenshot(str(artifacts / "trigger-off-screen.png"))
    reset(panel)


def test_four_positioned_traces_lie_apart(page, artifacts):
    driver, panel = page
    positions = {"A": 3, "B": 1, "C": -1, "D": -3}
    reset(panel, channel=[f"{c}:on:range=2V" for c in "ABCD"],
          siggen=[f"{c}:sine:1kHz:0.2V" for c in "ABCD"], position=positions)
    captures_after(driver, 2)
    for name, position in positions.items():
        # 0.2 V on 2 V is a tenth of four divisions each way, around its zero.
        rows = poll_until(lambda: (r := driver.execute_script(ROWS_OF_COLOUR, COLOURS[name], SCREEN_WIDTH, LEFT, WIDTH,
                                                                TOP, HEIGHT)) and r["count"] > 100 and r)
        assert rows, (name, driver.execute_script(ROWS_OF_COLOUR, COLOURS[name], SCREEN_WIDTH, LEFT, WIDTH, TOP, HEIGHT))
        zero = TOP + HEIGHT / 2 - position * DIV
        assert zero - DIV < rows["top"] and rows["bottom"] < zero + DIV, (name, rows)
    assert panel.ok("GET", "/api/settings")["position"] == positions
    # The export's metadata keeps them.
    metadata = panel.ok("GET", "/api/export?format=csv&metadata=1")
    assert metadata["screen"]["position_divisions"] == positions
    driver.save_screenshot(str(artifacts / "positions.png"))
    reset(panel)


def delta_t(readout):
    """Δt of the cursor readout, in seconds."""
    value, unit = readout.split("Δt ", 1)[1].split()[:2]
    return float(value) * {"s": 1, "ms": 1e-3, "µs": 1e-6, "ns": 1e-9}[unit]


def test_cursors_typed_and_dragged_read_back(page, artifacts):
    driver, panel = page
    reset(panel)
    captures_after(driver, 2)
    driver.find_element(By.ID, "cursors-on").click()
    set_value(driver, "#cursor-t1", -0.001)
    set_value(driver, "#cursor-t2", 0.001)
    set_value(driver, "#cursor-v1", 0.5)
    set_value(driver, "#cursor-v2", -0.25)
    readout = lambda: driver.find_element(By.ID, "cursor-readout").text  # noqa: E731
    assert poll_until(lambda: "Δt 2.00 ms" in readout()), readout()
    assert "1/Δt 500 Hz" in readout() and "ΔV -750 mV (A)" in readout()
    # Each time cursor's value on A: the sine at -1 ms and +1 ms from its rising zero is 0 V.
    line = [l for l in readout().splitlines() if l.startswith("t1")][0]
    assert abs(float(line.split("A ")[1].split()[0])) < 100, line  # mV
    # Dragged: t1 from a quarter of the screen to the middle.
    from selenium.webdriver.common.action_chains import ActionChains
    canvas = driver.find_element(By.ID, "screen")
    box = driver.execute_script("const b = arguments[0].getBoundingClientRect(); return [b.width, b.height];", canvas)
    to_css = box[0] / SCREEN_WIDTH
    # -1 ms of the 6.4 ms screen (which starts at -3.2 ms) is at 2.2 / 6.4 of its width.
    start_x = (LEFT + WIDTH * 2.2 / 6.4) * to_css - box[0] / 2
    y = (TOP + HEIGHT * 0.1) * to_css - box[1] / 2
    ActionChains(driver).move_to_element_with_offset(canvas, start_x, y).click_and_hold() \
        .move_by_offset((WIDTH * 1.0 / 6.4) * to_css, 0).release().perform()
    # Within a few pixels of the screen: 1 ms, give or take 5 %.
    assert poll_until(lambda: abs(delta_t(readout()) - 1e-3) < 5e-5), readout()
    driver.save_screenshot(str(artifacts / "cursors.png"))
    driver.find_element(By.ID, "cursors-on").click()


def test_the_fft_peak_lies_at_the_sines_frequency(page, artifacts):
    driver, panel = page
    reset(panel, siggen=["A:sine:2kHz:1V"])
    captures_after(driver, 2)
    driver.execute_script("const v = document.querySelector('#view'); v.value = 'fft'; v.dispatchEvent(new Event('change'));")
    peak = poll_until(lambda: driver.execute_script("return window.panelStats.fftPeak"))
    assert abs(peak["frequency"] - 2000) < 20, peak
    # 1 V peak is 0.707 V RMS: -3 dBV.
    assert abs(peak["dbv"] + 3.0) < 1.0, peak
    driver.save_screenshot(str(artifacts / "fft.png"))
    driver.execute_script("const v = document.querySelector('#view'); v.value = 'time'; v.dispatchEvent(new Event('change'));")
    reset(panel)


def test_stream_mode_shows_its_own_time_per_division(page):
    driver, panel = page
    reset(panel, samples="500", interval="2ms")
    panel.ok("POST", "/api/run", {"mode": "stream"})
    text = "return document.querySelector('#stream-window').textContent"
    assert poll_until(lambda: "Stream: 100 ms/div" in driver.execute_script(text)), driver.execute_script(text)
    assert driver.execute_script("return document.querySelector('#timebase-label').hidden")
    assert poll_until(lambda: run_state(driver) == "stream")
    reset(panel)
    assert poll_until(lambda: driver.execute_script(text) == "")


def set_viewport(driver, width, height):
    """The page's own width and height exactly, as a window of that size would give it."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})


def layout(driver):
    return driver.execute_script("""
      const screen = document.querySelector('#screen').getBoundingClientRect();
      const controls = document.querySelector('#controls').getBoundingClientRect();
      return { screen: [screen.left, screen.right, screen.top, screen.bottom, screen.width],
               controls: [controls.left, controls.right, controls.top],
               width: innerWidth, scrollWidth: document.documentElement.scrollWidth };""")


@pytest.mark.parametrize("size", [(390, 844), (800, 600)])
def test_narrow_layouts_put_the_controls_below_and_never_scroll_sideways(page, artifacts, size):
    driver, panel = page
    reset(panel, channel=[f"{c}:on:range=2V" for c in "ABCD"])
    set_viewport(driver, *size)
    try:
        sizes = poll_until(lambda: (l := layout(driver)) and l["width"] <= size[0] and l)
        left, right, top, bottom, width = sizes["screen"]
        assert sizes["scrollWidth"] <= sizes["width"], sizes
        # The screen takes the width, or as much as the height leaves, all of it in view; the controls follow it.
        assert width >= min(0.9 * sizes["width"] - 30, (size[1] - 90) * 880 / 770 - 2) and right <= sizes["width"], sizes
        assert bottom <= size[1] + 1, sizes
        assert sizes["controls"][2] >= bottom and sizes["controls"][1] <= sizes["width"] + 1, sizes
        captures_after(driver, 2)
        driver.save_screenshot(str(artifacts / f"panel-{size[0]}x{size[1]}.png"))
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def test_scenario_signals_are_shown_and_a_refused_control_returns(artifacts):
    panel = start_panel("ZT9B", "--scenario", str(EXAMPLES / "scenario.json"))
    driver, profile = open_browser(panel)
    try:
        value = lambda name: driver.execute_script(  # noqa: E731
            "return document.querySelector(arguments[0]).value", f"[name=siggen-{name}]")
        assert poll_until(lambda: value("A-frequency") == "1000")
        assert (value("A-wave"), value("A-amplitude"), value("A-offset")) == ("sine", "1.5", "0.2")
        assert driver.execute_script("return document.querySelector('[name=siggen-A-on]').checked")
        # EXT replays a recording, locked by the scenario: shown, and not to be changed.
        assert value("ext-wave") == "recording" and value("ext-frequency") == "2000"
        assert driver.execute_script("return document.querySelector('[name=siggen-ext-on]').disabled")
        assert "locked by the scenario" in driver.find_element(By.ID, "siggen-ext-note").text
        # A refused amplitude: its reason, in the panel's words, and the value in force again.
        set_value(driver, "[name=siggen-A-amplitude]", 500)
        reason = "return document.querySelector('#siggen-A-error').textContent"
        assert poll_until(lambda: "amplitude above 0 up to 100 V" in driver.execute_script(reason))
        assert "--siggen" not in driver.execute_script(reason) and driver.execute_script(reason).startswith("signal generator A")
        assert value("A-amplitude") == "1.5"
        assert driver.execute_script("return document.querySelector('[name=siggen-A-on]').checked")
        # A later success elsewhere clears the old reason.
        set_value(driver, "#samples", 800)
        assert poll_until(lambda: driver.execute_script(reason) == "")
        driver.save_screenshot(str(artifacts / "scenario-signals.png"))
    finally:
        driver.quit()
        stop_panel(panel)
        shutil.rmtree(profile, ignore_errors=True)


@pytest.mark.parametrize("size", [(1400, 900), (800, 600), (390, 844)])
def test_a_run_that_a_fault_stops_shows_why(tmp_path, artifacts, size):
    scenario = tmp_path / "unplug.json"
    scenario.write_text(json.dumps({"version": 2, "models": {"ZT9B": {
        "channels": {"A": {"wave": "sine", "frequency": 1000, "amplitude": 1}},
        "faults": [{"unplug": {"after_captures": 3}}]}}}))
    panel = start_panel("ZT9B", "--scenario", str(scenario))
    driver, profile = open_browser(panel)
    try:
        set_viewport(driver, *size)
        assert poll_until(lambda: driver.execute_script("return document.querySelector('#model').textContent") == "ZT9B")
        driver.find_element(By.ID, "run").click()
        shown = "return document.querySelector('#run-reason').textContent"
        assert poll_until(lambda: "injected fault: unit 1 (ZT9B) was unplugged after capture 3" in
                          driver.execute_script(shown)), driver.execute_script(shown)
        assert poll_until(lambda: run_state(driver) == "stopped")
        assert "STOP" in driver.find_element(By.ID, "status").text
        # The captures taken before the unplug stay on the screen.
        assert driver.execute_script("return window.panelStats.captures") >= 1
        assert layout(driver)["scrollWidth"] <= layout(driver)["width"]
        driver.save_screenshot(str(artifacts / f"fault-stopped-{size[0]}x{size[1]}.png"))
    finally:
        driver.quit()
        stop_panel(panel)
        shutil.rmtree(profile, ignore_errors=True)
