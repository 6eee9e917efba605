"""The library's own reason for a call it refused, read back from its call trace.

The library writes reasons only to its trace (EMULON_TRACE), which it starts at its first call after it
is loaded. So the wrapper names a private temporary file in the variable for that first call, unless the
user names a trace of their own, and reads the reasons from there. Where neither can be read (the library
was already started by someone else, or the file cannot be made), there is no reason to give, and errors
name the variable instead.
"""
from __future__ import annotations

import atexit
import json
import os
import tempfile
from typing import Callable, Dict, Optional

TRACE_VARIABLE = "EMULON_TRACE"
#: What an error says when the library's reason cannot be read.
TRACE_HINT = f"{TRACE_VARIABLE}=FILE records the library's reason"
#: A private trace is emptied past this size, so that a long session does not fill the disk; its size is
#: looked at once every so many calls.
_LIMIT = 1 << 20
_CALLS_BETWEEN_LOOKS = 4096


class DriverTrace:
    def __init__(self, first_call: Callable[[], object]) -> None:
        """first_call makes the library's first call, with the variable set as it must be."""
        self._file = None
        self._own = False
        self._calls = 0
        users = os.environ.get(TRACE_VARIABLE)
        if users:
            first_call()
            try:
                self._file = open(users, "rb")
                self._file.seek(0, os.SEEK_END)
            except OSError:
                self._file = None
            return
        try:
            descriptor, path = tempfile.mkstemp(prefix="emulon-trace-", suffix=".jsonl")
        except OSError:
            first_call()
            return
        self._file = os.fdopen(descriptor, "r+b")
        self._own = True
        os.environ[TRACE_VARIABLE] = path
        try:
            first_call()
        finally:
            del os.environ[TRACE_VARIABLE]
        try:
            os.unlink(path)  # the library keeps it open; where that forbids it, it goes at exit
        except OSError:
            atexit.register(_remove_later, path)

    def reason(self, function: str) -> Optional[str]:
        """The reason of the latest refused call of function since the last question, if the trace has one."""
        if self._file is None:
            return None
        found: Optional[str] = None
        try:
            text = self._file.read()
            whole = text.rfind(b"\n") + 1
            self._file.seek(whole - len(text), os.SEEK_CUR)  # a line still being written is read next time
            for raw in text[:whole].splitlines():
                try:
                    line = json.loads(raw)
                except ValueError:
                    continue
                if isinstance(line, dict) and line.get("function") == function and line.get("result") == 0:
                    reason = line.get("reason")
                    found = reason if isinstance(reason, str) else found
        except OSError:
            return None
        return found

    def calling(self) -> None:
        """Counts a call about to be made into the library; empties a private trace that has grown past the
        limit first, so that the line of the call, and its reason, come after the emptying."""
        self._calls += 1
        if not self._own or self._calls % _CALLS_BETWEEN_LOOKS:
            return
        try:
            if os.fstat(self._file.fileno()).st_size > _LIMIT:  # type: ignore[union-attr]
                self._file.truncate(0)  # type: ignore[union-attr]
                self._file.seek(0)  # type: ignore[union-attr]
        except OSError:
            pass

    def reasons_readable(self) -> bool:
        return self._file is not None


_TRACES: Dict[str, DriverTrace] = {}


def trace_of(path: str, first_call: Callable[[], object]) -> DriverTrace:
    """One trace per loaded library: a second load of the same file is the same library, already started."""
    if path not in _TRACES:
        _TRACES[path] = DriverTrace(first_call)
    return _TRACES[path]


def _remove_later(path: str) -> None:
    try:
        with open(path, "wb"):
            pass
        os.unlink(path)
    except OSError:
        pass
