#!/usr/bin/env python3
"""Captures per second through the panel's /api/capture, beside the same
capture loop calling the library directly, measured in the same run.

    panel_bench.py EMULON_PROGRAM LIBRARY [SECONDS]

Both take blocks of 1,000 samples on the four channels of a ZT7QA at the
fastest timebase that holds them, with no trigger: run the block, poll
EmulonReady every millisecond, read the values.
"""

import ctypes
import http.client
import json
import re
import subprocess
import sys
import time

from goal_table import goal

MODEL, SAMPLES, CHANNELS = "ZT7QA", 1000, "ABCD"


def direct_rate(library_path, seconds):
    lib = ctypes.CDLL(library_path)
    name = ctypes.create_string_buffer(32)
    index = 0
    while lib.EmulonGetEmulatedDevices(name, 32, ctypes.c_int16(index)) and name.value.decode() != MODEL:
        index += 1
    handle = lib.EmulonOpenUnit(ctypes.c_int16(index))
    assert handle, "no unit"
    for channel in range(len(CHANNELS)):
        lib.EmulonSetChannel(ctypes.c_int16(handle), ctypes.c_int16(channel), ctypes.c_int16(1), ctypes.c_int16(1),
                             ctypes.c_int16(7))  # 2 V
        lib.EmulonSetSiggen(ctypes.c_int16(handle), ctypes.c_int16(1), ctypes.c_int16(channel), ctypes.c_float(1e3),
                            ctypes.c_float(1.0), ctypes.c_float(0.0), ctypes.c_int16(0))
    timebase = 0
    while not lib.EmulonGetTimebase(ctypes.c_int16(handle), ctypes.c_int16(timebase), ctypes.c_int32(SAMPLES), None,
                                    None, ctypes.c_int16(1), None):
        timebase += 1
    buffers = [(ctypes.c_int16 * SAMPLES)() for _ in CHANNELS]
    times = (ctypes.c_int32 * SAMPLES)()
    overflow = ctypes.c_int16()
    captures = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        lib.EmulonRunBlock(ctypes.c_int16(handle), ctypes.c_int32(SAMPLES), ctypes.c_int16(timebase),
                           ctypes.c_int16(1), None)
        while not lib.EmulonReady(ctypes.c_int16(handle)):
            time.sleep(0.001)
        assert lib.EmulonGetTimesAndValues(ctypes.c_int16(handle), times, *buffers, ctypes.byref(overflow),
                                           ctypes.c_int16(2), ctypes.c_int32(SAMPLES)) == SAMPLES
        captures += 1
    lib.EmulonCloseUnit(ctypes.c_int16(handle))
    return captures / seconds, timebase


def panel_rate(program, timebase, seconds):
    process = subprocess.Popen([program, "panel", MODEL], stdout=subprocess.PIPE, text=True)
    try:
        port, token = re.match(r"panel: http://127\.0\.0\.1:(\d+)/#token=(\w+)", process.stdout.readline()).groups()
        connection = http.client.HTTPConnection("127.0.0.1", int(port), timeout=10)
        headers = {"Authorization": f"Bearer {token}", "Content-Type": "application/json"}

        def call(method, path, body=None):
            connection.request(method, path, body=json.dumps(body) if body is not None else None, headers=headers)
            response = connection.getresponse()
            data = response.read()
            assert response.status in (200, 204), (path, response.status, data)
            return json.loads(data) if data else None

        call("PUT", "/api/settings", {"channel": [f"{c}:on:range=2V" for c in CHANNELS],
                                      "siggen": [f"{c}:sine:1kHz:1V" for c in CHANNELS], "trigger": "none",
                                      "samples": str(SAMPLES), "timebase": str(timebase)})
        call("POST", "/api/run", {"mode": "run"})
        newest, received = call("GET", "/api/capture?after=0")["number"], 0
        first = newest
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            capture = call("GET", f"/api/capture?after={newest}")
            if capture:
                assert len(capture["channels"]) == len(CHANNELS)
                newest, received = capture["number"], received + 1
        # Captures the panel made (each one the client could have had) and those it received.
        return (newest - first) / seconds, received / seconds
    finally:
        process.terminate()
        process.wait(timeout=10)


def main():
    program, library = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
    direct, timebase = direct_rate(library, seconds)
    made, received = panel_rate(program, timebase, seconds)
    print(f"panel capture loop, {SAMPLES} samples on {len(CHANNELS)} channels of {MODEL}, timebase {timebase}, "
          f"{seconds:g} s each:")
    print(f"  direct library loop      {direct:8.1f} captures/s  1.00")
    print(f"  /api/capture, received   {received:8.1f} captures/s  {received / direct:.2f}  (goal: at least 0.50)")
    print(f"  /api/capture, made       {made:8.1f} captures/s  {made / direct:.2f}")
    goal("panel: /api/capture received / direct loop", f"{received:.1f} / {direct:.1f} captures/s", received / direct,
         0.5, at_least=True)


if __name__ == "__main__":
    main()
