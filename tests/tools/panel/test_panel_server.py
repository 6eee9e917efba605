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


def closed_within(sock, seconds):
    """Seconds until the server closed sock (recv gives nothing or a reset), None if it stayed open."""
    started = time.monotonic()
    sock.settimeout(seconds)
    try:
        while sock.recv(4096):
            pass
    except socket.timeout:
        return None
    except ConnectionResetError:
        pass
    return time.monotonic() - started


def test_idle_connections_without_the_token_give_way_to_the_page(panel):
    # Half send the start of a request and stop, half send nothing: they take every slot.
    idle = []
    try:
        for number in range(16):
            sock = socket.create_connection(("127.0.0.1", panel.port), timeout=10)
            if number % 2:
                sock.sendall(b"GET / HTTP/1.1\r\n")
            idle.append(sock)
        # Each idle one was accepted before the page comes.
        assert panel.request("GET", "/api/run")[0] == 200
        for path, token in (("/", False), ("/main.js", False), ("/api/unit", True), ("/api/settings", True)):
            started = time.monotonic()
            status, _, _ = panel.request("GET", path, token=token)
            assert status == 200 and time.monotonic() - started < 1.0, (path, status)
        # Those that gave way are the oldest, closed by the server.
        assert closed_within(idle[0], 5) is not None
    finally:
        for sock in idle:
            sock.close()


def test_a_connection_without_a_whole_request_head_is_closed_soon_and_the_tokens_holder_stays(panel):
    silent = socket.create_connection(("127.0.0.1", panel.port), timeout=10)
    holder = socket.create_connection(("127.0.0.1", panel.port), timeout=10)
    try:
        holder.sendall(raw_request(panel, "GET", "/api/run"))
        assert read_head(holder).startswith(b"HTTP/1.1 200")
        started = time.monotonic()
        assert closed_within(silent, 10) is not None
        assert 1.0 < time.monotonic() - started < 8.0
        # Past the others' time-out, the token's holder is still served on its connection.
        while time.monotonic() - started < 3.0:
            time.sleep(0.1)
        holder.sendall(raw_request(panel, "GET", "/api/run"))
        assert read_head(holder).startswith(b"HTTP/1.1 200")
    finally:
        silent.close()
        holder.close()


def exchange(panel, request, seconds=10):
    """The server's whole answer to bytes sent on a new connection, up to its close."""
    with socket.create_connection(("127.0.0.1", panel.port), timeout=seconds) as sock:
        sock.sendall(request)
        sock.settimeout(seconds)
        data = b""
        try:
            while chunk := sock.recv(65536):
                data += chunk
        except (socket.timeout, ConnectionResetError):
            pass
        return data


def test_two_host_headers_are_refused_whichever_comes_first(panel):
    ours = f"127.0.0.1:{panel.port}"
    for hosts in ((ours, "evil.example"), ("evil.example", ours), (ours, ours)):
        head = "".join(f"Host: {host}\r\n" for host in hosts)
        reply = exchange(panel, f"GET /api/unit HTTP/1.1\r\n{head}Authorization: Bearer {panel.token}\r\n"
                                f"Connection: close\r\n\r\n".encode())
        assert reply.startswith(b"HTTP/1.1 400") and b"one Host" in reply, (hosts, reply[:200])


@pytest.mark.parametrize("request_line", [b"GET\r\n", b"GET /api/unit\r\n", b"GET /api/unit HTTP/9.x\r\n",
                                          b"G(T / HTTP/1.1\r\n", b"GET / HTTP/1.1 extra\r\n", b"\x16\x03\x01\x02\x00\r\n"])
def test_a_malformed_request_line_gets_400_before_the_close(panel, request_line):
    reply = exchange(panel, request_line + f"Host: 127.0.0.1:{panel.port}\r\n\r\n".encode())
    assert reply.startswith(b"HTTP/1.1 400") and b"Connection: close" in reply, (request_line, reply[:200])


def test_an_oversized_head_gets_431(panel):
    reply = exchange(panel, raw_request(panel, "GET", "/api/unit", extra="X-Padding: " + "a" * 20000 + "\r\n"))
    assert reply.startswith(b"HTTP/1.1 431"), reply[:200]


@pytest.mark.parametrize("codings", ["gzip, chunked", "deflate,chunked", "chunked, chunked", "identity"])
def test_a_transfer_coding_other_than_chunked_is_refused(panel, codings):
    body = b'{"mode": "single"}'
    chunked = f"{len(body):x}\r\n".encode() + body + b"\r\n0\r\n\r\n"
    reply = exchange(panel, raw_request(panel, "POST", "/api/run", extra=f"Transfer-Encoding: {codings}\r\n") + chunked)
    assert reply.startswith(b"HTTP/1.1 501") or reply.startswith(b"HTTP/1.1 400"), (codings, reply[:200])
    assert panel.ok("GET", "/api/run")["mode"] == "stop"


def test_a_chunked_body_is_still_read(panel):
    body = b'{"trigger": "none"}'
    chunked = f"{len(body):x}\r\n".encode() + body + b"\r\n0\r\n\r\n"
    reply = exchange(panel, raw_request(panel, "PUT", "/api/settings",
                                        extra="Transfer-Encoding: chunked\r\nConnection: close\r\n") + chunked)
    assert reply.startswith(b"HTTP/1.1 200"), reply[:300]


def test_head_gives_what_get_would_without_the_body(panel):
    for path, token in (("/", False), ("/main.js", False), ("/api/unit", True)):
        _, get_headers, get_body = panel.request("GET", path, token=token)
        # Two on one connection: the first's missing body must not swallow the second.
        with socket.create_connection(("127.0.0.1", panel.port), timeout=10) as sock:
            sock.sendall(raw_request(panel, "HEAD", path, token=token) * 2)
            time.sleep(0.2)
            reply = read_head(sock)
            data = reply
            deadline = time.monotonic() + 5
            while data.count(b"HTTP/1.1 200") < 2 and time.monotonic() < deadline:
                data += sock.recv(65536)
        first, _, rest = data.partition(b"\r\n\r\n")
        assert first.startswith(b"HTTP/1.1 200") and rest.startswith(b"HTTP/1.1 200"), (path, data[:400])
        length = int(get_headers["Content-Length"])
        assert f"Content-Length: {length}".encode() in first and length > 0, (path, first)
