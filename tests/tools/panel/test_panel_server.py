"""The panel's HTTP server itself: its lifetime and what it does with connections, whatever the API behind it."""

import signal
import socket
import time

import pytest

from conftest import start_panel, stop_panel

SANITIZER_REPORTS = ("AddressSanitizer", "LeakSanitizer", "runtime error:")


def raw_request(panel, method, path, token=True, extra=""):
    authorization = f"Authorization: Bearer {panel.token}\r\n" if token else ""
    return (f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1:{panel.port}\r\n{authorization}{extra}\r\n").encode()


def read_head(sock, seconds=10):
    """The response's status line and headers, read within the time given."""
    sock.settimeout(seconds)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


@pytest.mark.parametrize("stop", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
def test_stopping_with_a_long_poll_waiting_and_a_page_open_is_clean(stop):
    # An open page holds a long poll for the next capture and a kept-alive
    # connection of its files; Ctrl+C then ends the server under both.
    for run in range(10):
        panel = start_panel("--seed", "3")
        page = poll = None
        try:
            page = socket.create_connection(("127.0.0.1", panel.port), timeout=10)
            page.sendall(raw_request(panel, "GET", "/", token=False))
            assert read_head(page).startswith(b"HTTP/1.1 200"), run
            poll = socket.create_connection(("127.0.0.1", panel.port), timeout=10)
            poll.sendall(raw_request(panel, "GET", "/api/capture?after=0"))
            # A round trip after it: the poll was read before this was answered.
            assert panel.request("GET", "/api/run")[0] == 200
            panel.process.send_signal(stop)
            code = panel.process.wait(timeout=30)
            errors = panel.process.stderr.read()
            assert code == 0 and not any(report in errors for report in SANITIZER_REPORTS), (run, code, errors)
        finally:
            for sock in (page, poll):
                if sock:
                    sock.close()
            stop_panel(panel)
