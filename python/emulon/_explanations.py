"""Why the library refused a setting, told from the model's facts, with what the model allows instead.

The library's own reason (read from its trace) is given where there is no better one; these name the
parameter and the values the model takes, as a caller needs them.
"""
from __future__ import annotations

import ctypes
from typing import Callable

from ._unit_core import Reason, UnitCore
from .enums import EXTERNAL, MAX_AUTO_TRIGGER_MS, MAX_TRIGGER_DELAY


def missing_channel(unit: UnitCore, letter: str) -> Reason:
    """Why a channel (or "EXT") is refused where the model lacks it; (None, None) where it has it."""
    info = unit._info_or_none()
    if info is None:
        return None, None
    if letter == EXTERNAL:
        if info.external_trigger:
            return None, None
        return f"{unit.model} has no external trigger input", None
    if letter not in info.channels:
        count = len(info.channels)
        plural = "s" if count != 1 else ""
        return f"channel {letter} does not exist on {unit.model} ({count} channel{plural})", ", ".join(info.channels)
    return None, None


def range_reason(unit: UnitCore, letter: str, range_label: str) -> Reason:
    missing = missing_channel(unit, letter)
    if missing[0] is not None:
        return missing
    info = unit._info_or_none()
    if info is None:
        return None, None
    return f"range {range_label} is not available on channel {letter} of {unit.model}", info.describe_ranges(letter)


def siggen_reason(unit: UnitCore, letter: str, on: bool) -> Reason:
    missing = missing_channel(unit, letter)
    if missing[0] is not None:
        return missing
    why = unit._library.last_reason or "the waveform was refused"
    state = "on" if on else "off"
    return f"{why}; the signal of {letter} is switched {state} all the same and keeps its previous waveform", None


def trigger_reason(unit: UnitCore, letter: str, delay: int, auto_ms: int) -> Reason:
    if not -MAX_TRIGGER_DELAY <= delay <= MAX_TRIGGER_DELAY:
        return f"delay {delay} % is outside the block", f"-{MAX_TRIGGER_DELAY} to {MAX_TRIGGER_DELAY}"
    if not 0 <= auto_ms <= MAX_AUTO_TRIGGER_MS:
        return f"auto-trigger time {auto_ms} ms is out of range", f"0 to {MAX_AUTO_TRIGGER_MS}"
    return missing_channel(unit, letter)


def timebase_reason(
    unit: UnitCore, accepts: Callable[[int, int, int], bool], enabled: int, timebase: int, samples: int, oversample: int
) -> Reason:
    """Why a timebase request is refused: accepts(timebase, samples, oversample) asks the library."""
    info = unit._info_or_none()
    if info is None:
        return None, None
    if not 0 <= timebase < info.timebases:
        return (
            f"timebase {timebase} is outside 0..{info.timebases - 1} for {unit.model}",
            f"0 to {info.timebases - 1}",
        )
    if not 0 <= oversample <= info.max_oversample:
        return f"oversample {oversample} is outside 0..{info.max_oversample} for {unit.model}", None
    if samples <= 0:
        return f"{samples} samples: the sample count must be positive", None
    channels = f"{enabled} channel{'s' if enabled != 1 else ''}"
    if not accepts(timebase, 1, oversample):
        fastest = next((t for t in range(timebase + 1, info.timebases) if accepts(t, 1, oversample)), None)
        allowed = f"timebase {fastest} or slower" if fastest is not None else None
        return f"timebase {timebase} is not allowed with {channels} enabled on {unit.model}", allowed
    maximum = ctypes.c_int32()
    unit._raw("EmulonGetTimebase", timebase, 1, None, None, oversample, ctypes.byref(maximum))
    # The reported maximum is rounded half up and can be one more than what passes.
    fits = maximum.value if accepts(timebase, maximum.value, oversample) else maximum.value - 1
    return (
        f"{samples} samples per channel do not fit the memory of {unit.model} "
        f"with {channels} enabled and oversample {oversample}",
        f"at most {fits}",
    )
