"""A program with one known flaw, chosen by its argument, for the explorer's tests (as flawed_subject.c).

crash: uses the unit it did not get when the open is refused; hang: waits for a capture without a limit;
spin: polls for a capture without a pause; leak: exits at once, leaving its unit open, when a read fails;
survive: handles every fault.
"""
import ctypes
import os
import sys

import emulon

SAMPLES = 1000
TIMEBASE = 16


def raw_library():
    library = ctypes.CDLL(os.environ["EMULON_LIBRARY"])
    library.EmulonReady.argtypes = [ctypes.c_int16]
    return library


def main(flaw):
    try:
        unit = emulon.open(0)
    except emulon.EmulonError:
        if flaw == "crash":
            ctypes.string_at(0)  # the unit it did not get
        print("no unit", file=sys.stderr)
        return 1
    with unit:
        unit.channel("A", range="2V")
        if flaw == "spin":
            library = raw_library()
            library.EmulonRunBlock(unit.handle, SAMPLES, TIMEBASE, 1, None)
            while not library.EmulonReady(unit.handle):
                pass
            return 0
        try:
            unit.block(SAMPLES, TIMEBASE, timeout=None if flaw == "hang" else 1.0)
        except emulon.EmulonError as error:
            if flaw == "leak":
                os._exit(0)  # leaves without closing
            print(error, file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "survive"))
