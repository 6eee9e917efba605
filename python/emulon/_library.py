"""The eighteen C functions, declared once in a table, and the one lock that serialises calls into them.

Every binding is derived from the table: argument and result types, the argument names that errors
quote, and whether a result of 0 is a failure. The library is to be called from one thread at a time,
so every call, from any thread and through any loaded copy, takes the same lock.
"""
from __future__ import annotations

from ctypes import POINTER, c_char_p, c_float, c_int16, c_int32
from typing import Any, Callable, Dict, NamedTuple, Optional, Tuple

from ._checks import short, whole
from ._fork_safe import ForkSafeLock
from ._loader import PathLike, load
from ._trace import TRACE_HINT, trace_of
from .errors import EmulonError, fault_error

#: The lock that every call into the library takes; re-entrant, so a diagnosis may call again.
LOCK = ForkSafeLock(reentrant=True)


class Prototype(NamedTuple):
    name: str
    result: Any
    arguments: Tuple[Tuple[str, Any], ...]
    #: A result of 0 means failure. False where 0 is an answer: not ready, the end of the list, no text,
    #: ETS off; the reads are failures on the block path and an empty read when streaming.
    zero_fails: bool = True


S16 = c_int16
S32 = c_int32
F32 = c_float
P_S16 = POINTER(c_int16)
P_S32 = POINTER(c_int32)
P_F32 = POINTER(c_float)

PROTOTYPES: Tuple[Prototype, ...] = (
    Prototype("EmulonCloseUnit", S16, (("handle", S16),)),
    Prototype(
        "EmulonGetEmulatedDevices", S16, (("string", c_char_p), ("stringLength", S32), ("deviceIndex", S16)), False
    ),
    Prototype("EmulonGetMaxOversample", S16, (("handle", S16), ("maxOversample", P_S32))),
    Prototype("EmulonGetMinMaxADC", S16, (("handle", S16), ("minAdc", P_S32), ("maxAdc", P_S32))),
    Prototype(
        "EmulonGetTimebase",
        S16,
        (
            ("handle", S16),
            ("timebase", S16),
            ("sampleCount", S32),
            ("timeInterval", P_F32),
            ("timeUnits", P_S16),
            ("oversample", S16),
            ("maxSamples", P_S32),
        ),
    ),
    Prototype(
        "EmulonGetTimebaseStateless",
        S16,
        (
            ("handle", S16),
            ("channelMask", S16),
            ("etsMode", S16),
            ("etsCycles", S16),
            ("timebase", S16),
            ("sampleCount", S32),
            ("timeInterval", P_F32),
            ("timeUnits", P_S16),
            ("oversample", S16),
            ("maxSamples", P_S32),
        ),
    ),
    Prototype(
        "EmulonGetTimesAndValues",
        S32,
        (
            ("handle", S16),
            ("times", P_S32),
            ("bufferA", P_S16),
            ("bufferB", P_S16),
            ("bufferC", P_S16),
            ("bufferD", P_S16),
            ("overflow", P_S16),
            ("timeUnits", S16),
            ("sampleCount", S32),
        ),
    ),
    Prototype(
        "EmulonGetUnitInfo", S16, (("handle", S16), ("string", c_char_p), ("stringLength", S16), ("info", S16)), False
    ),
    Prototype(
        "EmulonGetValues",
        S32,
        (
            ("handle", S16),
            ("bufferA", P_S16),
            ("bufferB", P_S16),
            ("bufferC", P_S16),
            ("bufferD", P_S16),
            ("overflow", P_S16),
            ("sampleCount", S32),
        ),
    ),
    Prototype("EmulonOpenUnit", S16, (("deviceIndex", S16),)),
    Prototype("EmulonReady", S16, (("handle", S16),), False),
    Prototype(
        "EmulonRunBlock",
        S16,
        (("handle", S16), ("sampleCount", S32), ("timebase", S16), ("oversample", S16), ("captureTime", P_S32)),
    ),
    Prototype(
        "EmulonRunStreaming", S16, (("handle", S16), ("sampleIntervalMs", S16), ("reserved", S32), ("windowed", S16))
    ),
    Prototype(
        "EmulonSetChannel",
        S16,
        (("handle", S16), ("channel", S16), ("enabled", S16), ("dcCoupled", S16), ("range", S16)),
    ),
    Prototype("EmulonSetEts", S32, (("handle", S16), ("mode", S16), ("reserved", S16), ("etsCycles", S16)), False),
    Prototype(
        "EmulonSetSiggen",
        S32,
        (
            ("handle", S16),
            ("on", S16),
            ("channel", S16),
            ("frequency", F32),
            ("amplitude", F32),
            ("offset", F32),
            ("waveType", S16),
        ),
    ),
    Prototype(
        "EmulonSetTrigger",
        S16,
        (
            ("handle", S16),
            ("source", S16),
            ("threshold", S16),
            ("direction", S16),
            ("delay", S16),
            ("autoTriggerMs", S16),
        ),
    ),
    Prototype("EmulonStop", S16, (("handle", S16),)),
)

_INTEGER_BOUNDS = {S16: (-(2**15), 2**15 - 1), S32: (-(2**31), 2**31 - 1)}


def _arguments(prototype: Prototype, values: Tuple[Any, ...]) -> Dict[str, Any]:
    return {name: value for (name, _), value in zip(prototype.arguments, values)}


def _checked_values(prototype: Prototype, values: Tuple[Any, ...]) -> Tuple[Any, ...]:
    """ctypes silently wraps integers that do not fit (65543 would pass as range 7): refuse them."""
    if len(values) != len(prototype.arguments):
        raise TypeError(f"{prototype.name} takes {len(prototype.arguments)} arguments, not {len(values)}")
    checked = []
    for (name, kind), value in zip(prototype.arguments, values):
        bounds = _INTEGER_BOUNDS.get(kind)
        if bounds is not None:
            value = whole(f"{prototype.name}: {name}", value)
            if not bounds[0] <= value <= bounds[1]:
                width = 16 if kind is S16 else 32
                raise ValueError(
                    f"{prototype.name}: {name}={value} does not fit the {width}-bit signed argument "
                    f"({bounds[0]} to {bounds[1]})"
                )
        elif kind is F32:
            try:
                value = float(value)
            except (TypeError, ValueError):
                raise TypeError(f"{prototype.name}: {name}={short(value)}: a number is needed") from None
        checked.append(value)
    return tuple(checked)


class Library:
    """One loaded copy of the library, each function bound with the types of its prototype."""

    def __init__(self, lib_path: Optional[PathLike] = None) -> None:
        self._dll, self.path = load(lib_path, [prototype.name for prototype in PROTOTYPES])
        self._prototypes = {prototype.name: prototype for prototype in PROTOTYPES}
        self._functions: Dict[str, Any] = {}
        for prototype in PROTOTYPES:
            function = self._dll[prototype.name]
            function.argtypes = [kind for _, kind in prototype.arguments]
            function.restype = prototype.result
            self._functions[prototype.name] = function
        devices = self._functions["EmulonGetEmulatedDevices"]
        with LOCK:
            self._trace = trace_of(self.path, lambda: devices(None, 0, 0))
        #: The library's own reason for the latest refused call, when its trace could be read.
        self.last_reason: Optional[str] = None

    def call(
        self,
        name: str,
        *values: Any,
        explain: Optional[Callable[[], Tuple[Optional[str], Optional[str]]]] = None,
        checked: bool = False,
    ) -> int:
        """Calls a function and raises EmulonError where its result means failure.

        explain, when given, is asked (still under the lock, with the unit as the failure left it) for the
        reason and what the model allows. checked: the values are the wrapper's own, already checked.
        """
        prototype = self._prototypes[name]
        if not checked:
            values = _checked_values(prototype, values)
        with LOCK:
            # Before the call, never between it and the reading of its reason.
            self._trace.calling()
            result = int(self._functions[name](*values))
            if result != 0 or not prototype.zero_fails:
                return result
            error = EmulonError.refused(name, _arguments(prototype, values))
            # Read before explain runs, which may call the library again.
            self.last_reason = self.reason_of(name)
            # A fault's reason wins: the wrapper's own guess would name a cause that is not there.
            injected = fault_error(error, self.last_reason)
            if injected is not None:
                raise injected
            reason, allowed = explain() if explain is not None else (None, None)
            raise error.explained(reason or self.last_reason, allowed if reason else None)

    def reason_of(self, name: str) -> Optional[str]:
        """The library's reason for the latest refused call of a function, when its trace can be read."""
        return self._trace.reason(name)

    def no_reason_hint(self) -> Optional[str]:
        """How a user learns the library's reasons, when the wrapper cannot read them."""
        return None if self._trace.reasons_readable() else TRACE_HINT

    def raw(self, name: str, *values: Any) -> int:
        """Calls a function and returns its result as it is, 0 included (reason_of tells why)."""
        checked = _checked_values(self._prototypes[name], values)
        with LOCK:
            self._trace.calling()
            return int(self._functions[name](*checked))

    def unchecked(self, name: str) -> Callable[..., int]:
        """The function, for values that the wrapper made and checked itself (a poll, say): the lock and
        the call, no more."""
        function, trace = self._functions[name], self._trace

        def call(*values: Any) -> int:
            with LOCK:
                trace.calling()
                return int(function(*values))

        return call

    def raw_fresh(self, name: str, *values: Any) -> int:
        """As raw, for a call whose 0 may only say "not yet": reason_of then gives its reason, or None
        where it wrote none, never an earlier call's."""
        with LOCK:
            self._trace.skip_unread()
            return self.raw(name, *values)

    def refused(self, name: str, *values: Any) -> EmulonError:
        return EmulonError.refused(name, _arguments(self._prototypes[name], values))
