"""The `emulon panel` program, started as a user starts it, for its API and page tests.

EMULON_PANEL names the program; EMULON_PANEL_EMULATOR (e.g. wine) runs it;
EMULON_PANEL_ARTIFACTS is a folder for screenshots.
"""

import base64
import http.client
import json
import os
import re
import shlex
import signal
import subprocess
import threading
import time
from pathlib import Path

import pytest

URL_LINE = re.compile(r"^panel: http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{32})\r?$")
# Wine's first start of a program may take a while on a loaded machine.
START_SECONDS = 120 if os.environ.get("EMULON_PANEL_EMULATOR") else 30


class Panel:
    def __init__(self, process, port, token):
        self.process = process
        self.port = port
        self.token = token
        self.url = f"http://127.0.0.1:{port}/#token={token}"

    def request(self, method, path, body=None, token=True, host=None, timeout=10):
        """(status, headers, parsed JSON or the bytes) of one request on a new connection."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        headers = {}
        if token is True:
            headers["Authorization"] = f"Bearer {self.token}"
        elif token:
            headers["Authorization"] = token
        if host:
            headers["Host"] = host
        if body is not None and not isinstance(body, (bytes, str)):
            body = json.dumps(body)
        try:
            connection.request(method, path, body=body, headers=headers)
            response = connection.getresponse()
            data = response.read()
            kind = response.getheader("Content-Type", "")
            parsed = json.loads(data) if kind.startswith("application/json") and data else data
            return response.status, dict(response.getheaders()), parsed
        finally:
            connection.close()

    def ok(self, method, path, body=None):
        status, _, parsed = self.request(method, path, body)
        assert status == 200, (method, path, status, parsed)
        return parsed

    def capture(self, after=0):
        """The next capture above after, its counts decoded, waiting up to a few long polls."""
        for _ in range(10):
            status, _, parsed = self.request("GET", f"/api/capture?after={after}")
            if status == 200:
                for channel in parsed["channels"]:
                    raw = base64.b64decode(channel["counts"])
                    channel["values"] = [int.from_bytes(raw[i:i + 2], "little", signed=True)
                                         for i in range(0, len(raw), 2)]
                return parsed
            assert status == 204, (status, parsed)
        raise AssertionError(f"no capture above {after}")

    def interrupt(self):
        """SIGINT, as Ctrl+C sends it; the exit code."""
        self.process.send_signal(signal.SIGINT)
        return self.process.wait(timeout=30)


def start_panel(*arguments, environment=None):
    program = os.environ["EMULON_PANEL"]
    command = shlex.split(os.environ.get("EMULON_PANEL_EMULATOR", "")) + [program, "panel", *arguments]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               env={**os.environ, **(environment or {})})
    lines = []
    reader = threading.Thread(target=lambda: lines.append(process.stdout.readline()), daemon=True)
    reader.start()
    reader.join(START_SECONDS)
    if not lines or not URL_LINE.match(lines[0].rstrip("\n")):
        process.kill()
        raise AssertionError(f"no URL line: {lines!r}, stderr {process.stderr.read()!r}")
    match = URL_LINE.match(lines[0].rstrip("\n"))
    return Panel(process, int(match.group(1)), match.group(2))


# Wine does not turn a Linux SIGINT into the program's Ctrl+C: it is killed soon.
STOP_SECONDS = 3 if os.environ.get("EMULON_PANEL_EMULATOR") else 30


def stop_panel(panel):
    if panel.process.poll() is None:
        panel.process.send_signal(signal.SIGINT)
        try:
            panel.process.wait(timeout=STOP_SECONDS)
        except subprocess.TimeoutExpired:
            panel.process.kill()
            panel.process.wait()


@pytest.fixture
def panel():
    started = start_panel("--seed", "7")
    yield started
    stop_panel(started)


@pytest.fixture
def artifacts():
    folder = Path(os.environ.get("EMULON_PANEL_ARTIFACTS", "panel-artifacts"))
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def poll_until(condition, seconds=10.0, step=0.05):
    """condition() once it is true; bounded in time."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)
