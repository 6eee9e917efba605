"""What a model offers, as the library itself answers it.

The library has no call that lists a model's channels or ranges, so they are found by asking a unit of
the model that is opened for this purpose only and closed again: every call that succeeds on it tells a
fact, and nothing of a unit in use is touched. The answers are kept, since a model never changes.
"""
from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import TYPE_CHECKING, Dict, Mapping, Optional, Tuple

from ._library import LOCK
from .enums import Channel, Range, TriggerCode

if TYPE_CHECKING:
    from ._library import Library


@dataclass(frozen=True)
class ModelInfo:
    name: str
    index: int
    #: Channel letters, "A" first.
    channels: Tuple[str, ...]
    #: The ranges each channel accepts.
    ranges: Mapping[str, Tuple[Range, ...]]
    external_trigger: bool
    #: Timebases 0 to timebases - 1 exist.
    timebases: int
    max_oversample: int
    #: Samples that fit the memory with one channel enabled and no oversampling.
    memory: int
    adc_min: int
    adc_max: int

    def describe_ranges(self, channel: str) -> str:
        return ", ".join(member.label for member in self.ranges.get(channel, ()))


def probe(library: "Library", index: int, name: str) -> Optional[ModelInfo]:
    """The facts of model index, or None when no unit of it can be opened now (all units in use)."""
    with LOCK:
        handle = library.raw("EmulonOpenUnit", index)
        if handle == 0:
            return None
        try:
            return _ask(library, handle, index, name)
        finally:
            library.raw("EmulonCloseUnit", handle)


def _ask(library: "Library", handle: int, index: int, name: str) -> ModelInfo:
    ranges: Dict[str, Tuple[Range, ...]] = {}
    for channel in Channel:
        accepted = tuple(r for r in Range if library.raw("EmulonSetChannel", handle, channel, 0, 0, r))
        if accepted:
            ranges[channel.label] = accepted
    external = bool(library.raw("EmulonSetTrigger", handle, TriggerCode.EXTERNAL, 0, 0, 0, 0))

    # With no channel enabled no timebase is refused for the channel count, so the first refusal is the end.
    timebases = 0
    while timebases < 2**15 - 1 and library.raw("EmulonGetTimebase", handle, timebases, 1, None, None, 1, None):
        timebases += 1

    maximum = ctypes.c_int32(0)
    library.raw("EmulonGetMaxOversample", handle, ctypes.byref(maximum))
    low, high = ctypes.c_int32(0), ctypes.c_int32(0)
    library.raw("EmulonGetMinMaxADC", handle, ctypes.byref(low), ctypes.byref(high))

    first = next(iter(ranges))
    memory = ctypes.c_int32(0)
    library.raw("EmulonSetChannel", handle, Channel[first], 1, 0, ranges[first][0])
    library.raw("EmulonGetTimebase", handle, timebases - 1, 1, None, None, 1, ctypes.byref(memory))
    return ModelInfo(
        name=name,
        index=index,
        channels=tuple(ranges),
        ranges=ranges,
        external_trigger=external,
        timebases=timebases,
        max_oversample=maximum.value,
        memory=memory.value,
        adc_min=low.value,
        adc_max=high.value,
    )
