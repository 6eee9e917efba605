"""The panel while its driver is slow, faulted or busy with large captures: the
page stays served, and a run that the driver ends says why."""

import json
import socket
import struct
import time

import pytest

from conftest import poll_until, start_panel, stop_panel


@pytest.fixture
def scenario(tmp_path):
    """A panel on ZT9B opened with a version-2 scenario of the faults given."""
    started = []

    def start(*faults, clock=None, model="ZT9B"):
        entry = {"channels": {"A": {"wave": "sine", "frequency": 1000, "amplitude": 1}}, "faults": list(faults)}
        if clock:
            entry["clock"] = clock
        path = tmp_path / f"scenario-{len(started)}.json"
        path.write_text(json.dumps({"version": 2, "models": {model: entry}}))
        started.append(start_panel(model, "--scenario", str(path), "--seed", "5"))
        return started[-1]

    yield start
    for panel in started:
        stop_panel(panel)


def reset_after_sending(port, request):
    """Sends request, then resets the connection (SO_LINGER 0) without reading."""
    connection = socket.create_connection(("127.0.0.1", port), timeout=10)
    connection.sendall(request)
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


@pytest.mark.parametrize("samples", ["1M", "4M"])
def test_aborted_long_polls_of_a_large_capture_leave_the_page_served(samples):
    panel = start_panel("ZT9B", "--seed", "1")
    try:
        panel.ok("PUT", "/api/settings", {"samples": samples, "timebase": 3, "trigger": "none"})
        panel.ok("POST", "/api/run", {"mode": "run"})
        assert panel.capture()["samples"] == {"1M": 10**6, "4M": 4 * 10**6}[samples]
        request = (f"GET /api/capture?after=0 HTTP/1.1\r\nHost: 127.0.0.1:{panel.port}\r\n"
                   f"Authorization: Bearer {panel.token}\r\n\r\n").encode()
        for _ in range(20):
            for _ in range(14):
                reset_after_sending(panel.port, request)
        # What a person sees next: the page, and its first question, answered at once.
        started = time.monotonic()
        status, _, page = panel.request("GET", "/", token=False, timeout=30)
        assert status == 200 and b"main.js" in page
        assert panel.request("GET", "/api/run", timeout=30)[0] == 200
        assert time.monotonic() - started < 1.0
    finally:
        stop_panel(panel)


def test_a_slow_driver_call_leaves_the_page_served_and_says_so(scenario):
    # Every poll of a block waits 3 s in the driver.
    panel = scenario({"delay": {"function": "EmulonReady", "ms": 3000}})
    panel.ok("POST", "/api/run", {"mode": "run"})
    waiting = poll_until(lambda: panel.ok("GET", "/api/run").get("waiting_seconds", 0) > 0.5 and
                         panel.ok("GET", "/api/run"), seconds=10)
    assert waiting and waiting["mode"] == "run" and waiting["waiting_seconds"] < 10, waiting
    started = time.monotonic()
    status, _, page = panel.request("GET", "/", token=False)
    assert status == 200 and b"main.js" in page
    assert panel.ok("GET", "/api/settings")["samples"] == "1000"
    assert time.monotonic() - started < 1.0
    # A change is answered once the driver is done with the call in progress.
    status, _, reply = panel.request("PUT", "/api/settings", {"samples": "500"}, timeout=30)
    assert status == 200 and reply["samples"] == "500"


FAULTS = [
    # fault, what to run, the HTTP status of the run's request, and the mode the run ends in
    ({"unplug": {"after_captures": 3}}, "run", 200, "stop"),
    ({"ready": {"never": True}}, "run", 200, "stop"),
    ({"ready": {"never": True}}, "single", 200, "stop"),
    ({"fail": {"function": "EmulonRunBlock", "calls": [1]}}, "run", 422, "stop"),
    ({"fail": {"function": "EmulonGetValues", "calls": [2]}}, "run", 200, "stop"),
    ({"unplug": {"after_ms": 300}}, "stream", 200, "stop"),
    # A refused stream gives the driver's reason, as `emulon stream` does.
    ({"fail": {"function": "EmulonRunStreaming", "calls": [1]}}, "stream", 422, "stop"),
    # A drop loses samples but not the stream: the latest loss is a notice.
    ({"drop": {"every_ms": 100, "for_ms": 99}}, "stream", 200, "stream"),
]


@pytest.mark.parametrize("fault,mode,status,ends_in", FAULTS)
def test_a_run_that_a_fault_ends_says_why(scenario, fault, mode, status, ends_in):
    panel = scenario(fault)
    code, _, reply = panel.request("POST", "/api/run", {"mode": mode})
    assert code == status, reply
    if code != 200:
        assert reply["error"].startswith("injected fault:") and reply["mode"] == "stop", reply
    key = "notice" if ends_in == "stream" else "reason"
    run = poll_until(lambda: (r := panel.ok("GET", "/api/run")) and r["mode"] == ends_in and key in r and r,
                     seconds=10)
    assert run, panel.ok("GET", "/api/run")
    assert run[key].startswith("injected fault:"), run
    assert run["state"] == ("stream" if ends_in == "stream" else "stopped")
    # The run stays as it ended: a stopped one does not poll on.
    if ends_in == "stop":
        time.sleep(0.3)
        assert panel.ok("GET", "/api/run") == run
        # A new run clears the reason (and may end again the same way).
        panel.request("POST", "/api/run", {"mode": "stop"})
        assert "reason" not in panel.ok("GET", "/api/run")
