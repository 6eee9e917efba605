"""The panel's HTTP interface by its contract, as a script uses it (docs/panel.md)."""

import json
import os
import math
import shlex
import socket
import subprocess
import time

import pytest

from conftest import poll_until, start_panel, stop_panel

ENDPOINTS = [("GET", "/api/unit"), ("GET", "/api/settings"), ("PUT", "/api/settings"), ("GET", "/api/run"),
             ("POST", "/api/run"), ("GET", "/api/capture?after=0"), ("GET", "/api/export?format=csv")]


@pytest.mark.windows
def test_unit_and_a_capture_of_the_first_screen(panel):
    unit = panel.ok("GET", "/api/unit")
    assert unit["model"] == "ZT9B" and unit["channels"] == ["A", "B"] and unit["external_input"]
    assert "2 V" in [r["name"] for r in unit["ranges"]["A"]] and len(unit["waves"]) == 9
    assert unit["timebases"][0]["timebase"] == 0 and unit["timebases"][1]["interval_seconds"] > 0

    assert panel.ok("POST", "/api/run", {"mode": "single"})["mode"] == "single"
    capture = panel.capture()
    # The first screen: a 1 kHz, 1 V sine on A's 2 V range, triggered rising at 0 V mid-screen.
    assert capture["number"] == 1 and capture["samples"] == 1000 and capture["start"] == "triggered"
    (a,) = capture["channels"]
    assert a["name"] == "A" and len(a["values"]) == 1000
    volts = [v * a["volts_per_count"] for v in a["values"]]
    assert 0.9 < max(volts) < 1.1 and -1.1 < min(volts) < -0.9
    trigger = capture["trigger"]["sample_index"]
    assert volts[trigger - 5] < 0.0 < volts[trigger + 5]
    assert poll_until(lambda: panel.ok("GET", "/api/run")["mode"] == "stop")


@pytest.mark.parametrize("method,path", ENDPOINTS)
def test_every_endpoint_wants_the_token_and_this_host(panel, method, path):
    body = {} if method in ("PUT", "POST") else None
    for token in (False, "Bearer " + "0" * 32, "Bearer " + panel.token[:-1], panel.token, "Basic " + panel.token):
        status, headers, reply = panel.request(method, path, body, token=token)
        assert status == 401 and headers.get("WWW-Authenticate") == "Bearer" and "token" in reply["error"]
    for host in ("evil.example:%d" % panel.port, "127.0.0.1:1", "127.0.0.1", "localhost.evil.example:%d" % panel.port,
                 "x127.0.0.1:%d" % panel.port, "127.0.0.1:1%d" % panel.port):
        status, _, reply = panel.request(method, path, body, host=host)
        assert status == 403 and "Host" in reply["error"]
    status, headers, _ = panel.request(method, path, body, host="LocalHost:%d" % panel.port)
    assert status in (200, 204, 400, 409) and "Access-Control-Allow-Origin" not in headers


def test_settings_read_back_in_the_command_lines_texts(panel):
    settings = panel.ok("PUT", "/api/settings", {
        "channel": ["B:on:range=5V:coupling=ac"], "siggen": ["B:triangle:2kHz:0.5V:offset=0.1V"],
        "trigger": "B:falling:200mV:delay=10:auto=50ms", "samples": "2k", "timebase": 10, "interval": "5ms"})
    assert settings["channel"] == ["A:on:range=2V:coupling=dc", "B:on:range=5V:coupling=ac"]
    assert settings["siggen"][1] == "B:triangle:2000Hz:0.5V:offset=0.1V"
    assert settings["trigger"] == "B:falling:0.2V:delay=10:auto=50ms"
    assert (settings["samples"], settings["timebase"], settings["interval"]) == ("2000", "10", "5ms")
    assert panel.ok("GET", "/api/settings") == settings
    assert panel.ok("PUT", "/api/settings", {"trigger": "none"})["trigger"] == "none"


REFUSED = [
    ({"channel": ["A:range=3V"]}, "range 3 V refused on channel A: ZT9B allows 100 mV"),
    ({"channel": ["D:on"]}, "ZT9B has channels A, B"),
    ({"siggen": ["A:sine:1e12Hz:1V"]}, "the driver takes 0 to"),
    ({"trigger": "A:rising:5V"}, "beyond the +/-2 V range of A"),
    ({"trigger": "A:rising:0V:delay=150"}, "the delay runs from -100 to 100%"),
    ({"timebase": "99"}, "has timebases 0 to"),
    ({"samples": "100M"}, "holds at most"),
    ({"channel": ["A:off"]}, "no channel is enabled"),
    # A refusal late in a change undoes its earlier parts.
    ({"channel": ["B:on:range=5V"], "trigger": "B:rising:9V"}, "beyond the +/-5 V range of B"),
]


@pytest.mark.parametrize("update,reason", REFUSED)
def test_a_refused_setting_changes_nothing(panel, update, reason):
    panel.ok("POST", "/api/run", {"mode": "run"})
    before = panel.ok("GET", "/api/settings")
    status, _, reply = panel.request("PUT", "/api/settings", update)
    assert status == 422 and reason in reply["error"] and reply["settings"] == before
    assert panel.ok("GET", "/api/settings") == before
    # The unit still captures as before: A's sine on its 2 V range, running.
    assert panel.ok("GET", "/api/run")["mode"] == "run"
    newest = panel.capture()
    capture = panel.capture(newest["number"])
    assert [c["name"] for c in capture["channels"]] == ["A"] and capture["channels"][0]["range_volts"] == 2.0
    assert max(capture["channels"][0]["values"]) > 15000


BAD = [
    (b"{not json", "not JSON"),
    (b"[1, 2]", "JSON object"),
    (b'{"colour": "red"}', "unknown setting 'colour'"),
    (b'{"channel": ["A:range=big"]}', "'big' is no voltage"),
    (b'{"siggen": [7]}', None),
    (b'{"samples": "1.5"}', "not a whole number"),
    # A whole value out of range: what it came to and the bounds, as the command line says it.
    (b'{"interval": "40s"}', "interval: '40s' is 40000 milliseconds, outside 1 to 32767"),
    (b'{"ets": 0}', "ets: '0' is outside 1 to 32767"),
    (b'{"trigger": {"source": "A"}}', "give a string"),
]


@pytest.mark.parametrize("body,reason", BAD)
def test_a_bad_request_gets_400_and_changes_nothing(panel, body, reason):
    before = panel.ok("GET", "/api/settings")
    status, _, reply = panel.request("PUT", "/api/settings", body)
    assert status == 400 and (reason is None or reason in reply["error"]), reply
    assert panel.ok("GET", "/api/settings") == before
    for run in (b"", b'{"mode": "fast"}', b'{"mode": 1}'):
        status, _, reply = panel.request("POST", "/api/run", run)
        assert status == 400 and "mode" in reply["error"]
    for path in ("/api/export?format=raw", "/api/export", "/api/capture?after=x", "/api/capture?after=-1",
                 "/api/capture?after=0x1", "/api/capture?after=9223372036854775808", "/api/capture?after=1e3"):
        assert panel.request("GET", path)[0] == 400
    assert panel.request("GET", "/api/nothing")[0] == 404
    # A path that is no UTF-8 is still answered in JSON.
    with socket.create_connection(("127.0.0.1", panel.port), timeout=10) as raw:
        raw.sendall(b"GET /api/\xff HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n"
                    b"Connection: close\r\n\r\n" % (panel.port, panel.token.encode()))
        reply = b"".join(iter(lambda: raw.recv(4096), b""))
    assert reply.startswith(b"HTTP/1.1 404") and b"no such endpoint" in reply
    status, headers, _ = panel.request("DELETE", "/api/settings")
    assert status == 405 and headers["Allow"] == "GET, PUT"


def test_an_oversized_body_is_refused(panel):
    before = panel.ok("GET", "/api/settings")
    huge = json.dumps({"samples": "2000", "padding": "x" * (64 * 1024)})
    status, _, reply = panel.request("PUT", "/api/settings", huge)
    assert status == 413 and "larger" in reply["error"]
    assert panel.ok("GET", "/api/settings") == before
    # Just within the limit the body is read (and then judged by its content).
    fits = json.dumps({"samples": "2000", "padding": "x" * (64 * 1024 - 40)})
    assert len(fits) <= 64 * 1024 and panel.request("PUT", "/api/settings", fits)[0] == 400


def test_run_single_stop_and_stream(panel):
    panel.ok("POST", "/api/run", {"mode": "run"})
    first = panel.capture()
    later = panel.capture(first["number"] + 3)
    assert later["number"] > first["number"] + 3 and later["mode"] == "run"
    assert panel.ok("POST", "/api/run", {"mode": "stop"})["mode"] == "stop"
    newest = panel.capture()["number"]
    started = time.monotonic()
    status, _, _ = panel.request("GET", f"/api/capture?after={newest}")
    assert status == 204 and 0.9 < time.monotonic() - started < 5.0

    panel.ok("POST", "/api/run", {"mode": "single"})
    single = panel.capture(newest)
    assert single["number"] == newest + 1 and single["mode"] == "single"
    assert poll_until(lambda: panel.ok("GET", "/api/run")["mode"] == "stop")
    assert panel.request("GET", f"/api/capture?after={single['number']}")[0] == 204

    panel.ok("PUT", "/api/settings", {"interval": "2ms", "samples": "200"})
    panel.ok("POST", "/api/run", {"mode": "stream"})
    streamed = poll_until(lambda: (c := panel.capture(single["number"])) and c["samples"] >= 200 and c, seconds=20)
    assert streamed["mode"] == "stream" and streamed["interval_seconds"] == 0.002 and streamed["trigger"] is None
    assert streamed["timebase"] is None and len(streamed["channels"][0]["values"]) == 200
    # Back to blocks: the trigger is in force again.
    panel.ok("POST", "/api/run", {"mode": "single"})
    block = poll_until(lambda: (c := panel.capture()) and c["mode"] == "single" and c)
    assert block["trigger"]["source"] == "A" and block["start"] == "triggered"


def test_export_by_the_capture_commands_writers(panel):
    assert panel.request("GET", "/api/export?format=csv")[0] == 409
    panel.ok("POST", "/api/run", {"mode": "single"})
    capture = panel.capture()
    status, headers, csv = panel.request("GET", "/api/export?format=csv")
    lines = csv.decode().splitlines()
    assert status == 200 and headers["Content-Disposition"] == 'attachment; filename="capture.csv"'
    assert lines[0] == "time_ps,A_V" and len(lines) == 1001
    assert math.isclose(float(lines[1].split(",")[1]), capture["channels"][0]["values"][0] / 16384, abs_tol=1e-6)
    status, _, npy = panel.request("GET", "/api/export?format=npy")
    assert npy.startswith(b"\x93NUMPY") and b"(1000, 1)" in npy[:128]
    status, headers, svg = panel.request("GET", "/api/export?format=svg")
    assert headers["Content-Type"] == "image/svg+xml" and svg.count(b"<polyline") == 1
    for format in ("csv", "npy", "svg"):
        metadata = panel.ok("GET", f"/api/export?format={format}&metadata=1")
        assert metadata["file"] == {"name": f"capture.{format}", "format": format}
        assert metadata["model"] == "ZT9B" and metadata["samples"] == 1000 and metadata["command"] == "capture"
        assert metadata["capture"]["timebase"] == capture["timebase"] and metadata["trigger"]["sample_index"] == 500
    # The formats of other instruments' tools: a sigrok session, and a WAV whose +-1 the metadata names in volts.
    status, headers, session = panel.request("GET", "/api/export?format=sr")
    assert status == 200 and session.startswith(b"PK\x03\x04") and b"analog-1-1-1" in session
    status, headers, wav = panel.request("GET", "/api/export?format=wav")
    assert status == 200 and wav[:4] == b"RIFF" and wav[8:12] == b"WAVE" and len(wav) == 44 + 4 * 1000
    file = panel.ok("GET", "/api/export?format=wav&metadata=1")["file"]
    assert file["full_scale_volts"] == {"A": capture["channels"][0]["range_volts"]} and "sample_rate_rounded" in file


def test_the_page_files_come_from_the_compiled_in_set(panel):
    status, headers, page = panel.request("GET", "/", token=False)
    assert status == 200 and headers["Content-Type"].startswith("text/html") and b"main.js" in page
    assert "script-src 'self'" in headers["Content-Security-Policy"]
    status, headers, _ = panel.request("GET", "/main.js", token=False)
    assert status == 200 and headers["Content-Type"].startswith("text/javascript")
    for path in ("/../CMakeLists.txt", "/%2e%2e/panel.css", "/etc/passwd", "//main.js", "/main.js/"):
        assert panel.request("GET", path, token=False)[0] == 404, path
    assert panel.request("POST", "/", b"", token=False)[0] == 405


def test_sixteen_clients_at_once_and_the_seventeenth_refused(panel):
    import http.client

    clients = [http.client.HTTPConnection("127.0.0.1", panel.port, timeout=10) for _ in range(16)]
    try:
        for client in clients:
            client.request("GET", "/api/run", headers={"Authorization": f"Bearer {panel.token}"})
        assert all(b'"mode":"stop"' in client.getresponse().read() for client in clients)
        # All sixteen kept open: one more is answered 503 at once, not queued.
        status, headers, reply = panel.request("GET", "/api/run", timeout=5)
        assert status == 503 and "too many" in reply["error"]
        clients.pop().close()
        assert poll_until(lambda: panel.request("GET", "/api/run")[0] == 200)
    finally:
        for client in clients:
            client.close()


def test_a_slow_client_is_cut_off_and_others_are_served(panel):
    slow = socket.create_connection(("127.0.0.1", panel.port), timeout=30)
    try:
        started = time.monotonic()
        request = f"GET /api/unit HTTP/1.1\r\nHost: 127.0.0.1:{panel.port}\r\n".encode()
        closed_after = None
        for byte in request:
            try:
                slow.send(bytes([byte]))
            except OSError:
                closed_after = time.monotonic() - started
                break
            # Meanwhile everyone else is answered.
            assert panel.request("GET", "/api/run")[0] == 200
            time.sleep(0.25)
            if time.monotonic() - started > 10:
                break
        if closed_after is None:
            slow.settimeout(15)
            assert slow.recv(1) == b""
            closed_after = time.monotonic() - started
        # Its head does not come whole within the short time allowed for one.
        assert 1.0 < closed_after < 8.0
    finally:
        slow.close()


def test_sigint_while_a_capture_runs_closes_the_unit_and_exits_0(tmp_path):
    trace = tmp_path / "calls.jsonl"
    panel = start_panel("ZT3A", environment={"EMULON_TRACE": str(trace)})
    try:
        # A block that takes seconds, running when the signal comes.
        slowest = panel.ok("GET", "/api/unit")["timebases"][-1]
        assert slowest["interval_seconds"] * 1000 > 2.0
        panel.ok("PUT", "/api/settings", {"timebase": slowest["timebase"], "trigger": "none"})
        panel.ok("POST", "/api/run", {"mode": "run"})
        assert panel.interrupt() == 0
    finally:
        stop_panel(panel)
    calls = [json.loads(line) for line in trace.read_text().splitlines()]
    assert calls[-1]["function"] == "EmulonCloseUnit" and calls[-1]["result"] == 1
    assert calls[-2]["function"] == "EmulonStop"
    assert [c["function"] for c in calls].count("EmulonRunBlock") >= 1


@pytest.mark.windows
def test_bad_command_lines():
    program = os.environ["EMULON_PANEL"]
    emulator = shlex.split(os.environ.get("EMULON_PANEL_EMULATOR", ""))
    for arguments, code, message in ((["XX1"], 2, "unknown model"), (["--port", "70000"], 2, "--port"),
                                     (["--listen", "nowhere"], 2, "no IP address"), (["--seed", "-1"], 2, "--seed")):
        result = subprocess.run(emulator + [program, "panel", *arguments], capture_output=True, text=True, timeout=60)
        assert result.returncode == code and message in result.stderr, (arguments, result)


def test_a_scenario_gives_the_signals_and_a_seed_the_counts(tmp_path):
    scenario = tmp_path / "signals.json"
    scenario.write_text(json.dumps({"version": 1, "models": {
        "ZT9B": {"channels": {"A": {"wave": "sine", "frequency": 1000, "amplitude": 1.5, "offset": 0.2}}},
        "ZT3A": {"unplugged": True}}}))
    firsts = []
    for _ in range(2):
        panel = start_panel("--scenario", str(scenario), "--seed", "11")
        try:
            # The scenario's signal stays until one is set through the panel.
            assert panel.ok("GET", "/api/settings")["siggen"] == []
            panel.ok("POST", "/api/run", {"mode": "single"})
            (a,) = panel.capture()["channels"]
            volts = [v * a["volts_per_count"] for v in a["values"]]
            assert 1.6 < max(volts) < 1.8 and -1.4 < min(volts) < -1.2
            firsts.append(a["values"])
        finally:
            stop_panel(panel)
    assert firsts[0] == firsts[1]
    result = subprocess.run([os.environ["EMULON_PANEL"], "panel", "ZT3A", "--scenario", str(scenario)],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode != 0 and "ZT3A" in result.stderr


# ETS and oversampling as the command line's --ets and --oversample take them, refused with the model's limits.
ETS_AND_OVERSAMPLING = [
    ("ZT9B", {"ets": "20", "timebase": "0"}, 200, {"ets": "20", "timebase": "0"}),
    ("ZT9B", {"oversample": 16}, 200, {"oversample": "16"}),
    ("ZT9B", {"ets": 21}, 422, "ETS 21 refused: ZT9B takes 1 to 20 ETS cycles"),
    ("ZT9B", {"oversample": "17"}, 422, "oversampling 17 refused: ZT9B allows 0 to 16"),
    ("ZT3A", {"ets": "2"}, 422, "ETS refused: ZT3A has no equivalent-time sampling"),
    ("ZT9B", {"ets": "1.5"}, 400, "ets: '1.5' is not a whole number from 1 to 32767"),
]


@pytest.mark.parametrize("model,update,status,expected", ETS_AND_OVERSAMPLING)
def test_ets_and_oversampling_are_set_or_refused_with_the_models_limits(model, update, status, expected):
    panel = start_panel(model, "--seed", "7")
    try:
        before = panel.ok("GET", "/api/settings")
        assert (before["ets"], before["oversample"]) == ("off", "1")
        answer, _, reply = panel.request("PUT", "/api/settings", update)
        assert answer == status, reply
        if status != 200:
            assert expected in reply["error"] and panel.ok("GET", "/api/settings") == before
            return
        assert {name: reply[name] for name in expected} == expected
        panel.ok("POST", "/api/run", {"mode": "single"})
        capture = panel.capture()
        metadata = panel.ok("GET", "/api/export?format=csv&metadata=1")["capture"]
        ets = int(expected.get("ets", 0)) or None
        assert metadata["ets_cycles"] == ets and metadata["oversample"] == int(reply["oversample"])
        # ETS divides the timebase's interval by its cycles; oversampling multiplies it.
        timebase = panel.ok("GET", "/api/unit")["timebases"][capture["timebase"]]
        assert math.isclose(capture["interval_seconds"] * (ets or 1),
                            timebase["interval_seconds"] * int(reply["oversample"]), rel_tol=1e-3)
        # Back off: the next capture has the timebase's own interval again.
        panel.ok("PUT", "/api/settings", {"ets": "off", "oversample": 1})
        panel.ok("POST", "/api/run", {"mode": "single"})
        again = panel.capture(capture["number"])
        assert math.isclose(again["interval_seconds"], timebase["interval_seconds"], rel_tol=1e-3)
    finally:
        stop_panel(panel)
