"""Checks of the numbers a caller passes, made before anything is started, that name the parameter."""
from __future__ import annotations

import math
import operator
import reprlib
from typing import Optional

_SHORT = reprlib.Repr()
_SHORT.maxstring = 40
_SHORT.maxother = 40


def short(value: object) -> str:
    """A repr of value short enough to quote in a message."""
    return _SHORT.repr(value)


def whole(name: str, value: object) -> int:
    """value as an int (an int, a numpy integer, anything with __index__); a float is no count."""
    try:
        return operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"{name}={short(value)}: a whole number is needed, not {type(value).__name__}") from None


def timeout_seconds(name: str, value: Optional[float]) -> Optional[float]:
    """A time-out: seconds from 0 up (inf waits as long as None does), or None for no limit."""
    if value is None:
        return None
    try:
        seconds = float(value)
    except (TypeError, ValueError):
        raise TypeError(f"{name}={short(value)}: a time-out is a number of seconds, or None") from None
    if math.isnan(seconds) or seconds < 0:
        raise ValueError(f"{name}={short(value)}: a time-out is 0 s or more, or None for no limit")
    return seconds
