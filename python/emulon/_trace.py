"""The library's own reason for a call it refused, read back from its call trace.

The library writes reasons only to its trace (EMULON_TRACE), which it starts at its first call after it
is loaded. So the wrapper names a private temporary file in the variable for that first call, unless the
user names a trace of their own, and reads the reasons from there. The private trace holds the lines of
refused calls alone (EMULON_TRACE_REFUSALS_ONLY), so that a call that succeeds, or whose 0 only says
"not yet", costs nothing for it. Where neither can be read (the library was already started by someone else, or the file cannot
be made), there is no reason to give, and errors name the variable instead.

The trace is read only after a call returned 0, and only the latest line of that call's thread counts:
calls are serialised, so it is that call's own, even where the processes of a fork pool share the file.
Before a call whose 0 may only say "not yet", and so write no line, the lines so far are passed over.
The tool reads the trace too: one table of cases (tests/cases/trace_reasons.json) holds both readers.
"""
from __future__ import annotations

import atexit
import json
import os
import tempfile
import threading
import weakref
from typing import IO, Callable, Dict, Optional

TRACE_VARIABLE = "EMULON_TRACE"
REFUSALS_ONLY_VARIABLE = "EMULON_TRACE_REFUSALS_ONLY"
#: What an error says when the library's reason cannot be read.
TRACE_HINT = f"{TRACE_VARIABLE}=FILE records the library's reason"
#: A private trace is emptied past this size, so that a long session does not fill the disk; its size is
#: looked at once every so many calls.
_LIMIT = 1 << 20
_CALLS_BETWEEN_LOOKS = 4096


def reason_in(text: bytes, function: str, thread: int) -> Optional[str]:
    """The reason on the latest line of function called on thread, among whole lines of a trace; None
    where that line is no refusal, or there is none."""
    name = function.encode()
    for raw in reversed(text.split(b"\n")):
        if name not in raw:
            continue
        try:
            line = json.loads(raw)
        except ValueError:
            continue
        if not isinstance(line, dict) or line.get("function") != function or line.get("thread") != thread:
            continue
        reason = line.get("reason")
        return reason if line.get("result") == 0 and isinstance(reason, str) else None
    return None


def reason_read(trace: IO[bytes], function: str, thread: int) -> Optional[str]:
    """reason_in over the whole lines written to a trace since the last read of it; a line still being
    written is read next time, and a trace emptied below the reading position is read from its start."""
    try:
        if os.fstat(trace.fileno()).st_size < trace.tell():
            trace.seek(0)
        text = trace.read()
        whole = text.rfind(b"\n") + 1
        trace.seek(whole - len(text), os.SEEK_CUR)
    except (OSError, ValueError):
        return None
    return reason_in(text[:whole], function, thread)


class DriverTrace:
    def __init__(self, first_call: Callable[[], object]) -> None:
        """first_call makes the library's first call, with the variables set as they must be."""
        self._file: Optional[IO[bytes]] = None
        #: The process that made the private trace, the one that empties it; None for the user's trace.
        self._owner: Optional[int] = None
        self._calls = 0
        users = os.environ.get(TRACE_VARIABLE)
        if users:
            first_call()
            try:
                self._file = open(users, "rb")
                self._file.seek(0, os.SEEK_END)
            except OSError:
                self._file = None
        else:
            self._start_private(first_call)
        if self._file is not None and hasattr(os, "register_at_fork"):
            # The forked child's reader would share the parent's reading position.
            me = weakref.ref(self)
            os.register_at_fork(after_in_child=lambda: _reopen(me))

    def _start_private(self, first_call: Callable[[], object]) -> None:
        try:
            descriptor, path = tempfile.mkstemp(prefix="emulon-trace-", suffix=".jsonl")
        except OSError:
            first_call()
            return
        self._file = os.fdopen(descriptor, "r+b")
        self._owner = os.getpid()
        values = {TRACE_VARIABLE: path, REFUSALS_ONLY_VARIABLE: "1"}
        saved = {name: os.environ.get(name) for name in values}
        os.environ.update(values)
        try:
            first_call()
        finally:
            for name, value in saved.items():
                if value is None:
                    del os.environ[name]
                else:
                    os.environ[name] = value
        try:
            os.unlink(path)  # the library keeps it open; where that forbids it, it goes at exit
        except OSError:
            atexit.register(_remove_later, path)

    def reason(self, function: str) -> Optional[str]:
        """The reason of the calling thread's latest call of function, when it returned 0 and the trace has
        its line."""
        if self._file is None:
            return None
        return reason_read(self._file, function, threading.get_native_id())

    def skip_unread(self) -> None:
        """Passes over the lines written so far: a call whose 0 only says "not yet" may write none, so
        the latest line of its function would be an earlier call's."""
        if self._file is None:
            return
        try:
            self._file.seek(0, os.SEEK_END)
        except (OSError, ValueError):
            pass

    def calling(self) -> None:
        """Counts a call about to be made into the library; empties a private trace that has grown past the
        limit first, so that the line of the call, and its reason, come after the emptying."""
        self._calls += 1
        if self._calls % _CALLS_BETWEEN_LOOKS or self._owner != os.getpid() or self._file is None:
            return
        try:
            if os.fstat(self._file.fileno()).st_size > _LIMIT:
                self._file.truncate(0)
                self._file.seek(0)
        except OSError:
            pass

    def reasons_readable(self) -> bool:
        return self._file is not None

    def _reopen(self) -> None:
        """In a forked child: a reader of the same file with a position of its own, where the system can
        open one (Linux's /proc), and no reasons otherwise."""
        inherited, self._file = self._file, None
        if inherited is None:
            return
        try:
            fresh = open(f"/proc/self/fd/{inherited.fileno()}", "rb")
            fresh.seek(0, os.SEEK_END)
            self._file = fresh
        except OSError:
            pass
        inherited.close()


def _reopen(trace: "weakref.ref[DriverTrace]") -> None:
    found = trace()
    if found is not None:
        found._reopen()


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
