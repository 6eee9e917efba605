"""What a unit's Stream may use of it (stream.StreamPort), and nothing else."""
from __future__ import annotations

from typing import TYPE_CHECKING, List, Optional, Tuple

from ._settings import UnitSettings
from .enums import Channel, Range
from .model_info import ModelInfo

if TYPE_CHECKING:
    from .stream import Stream


class UnitStreamPort:
    def __init__(self, unit: UnitSettings) -> None:
        self._unit = unit
        self.unit = unit
        self.model = unit.model
        self.lock = unit._lock

    def enabled(self) -> List[Tuple[Channel, Range]]:
        return self._unit._enabled()

    def volts_per_count(self, chosen: Range) -> float:
        return self._unit._volts_per_count(chosen)

    def info_or_none(self) -> Optional[ModelInfo]:
        return self._unit._info_or_none()

    def start(self, interval_ms: int, windowed: bool) -> None:
        self._unit._call("EmulonRunStreaming", interval_ms, 0, int(windowed))

    def read(self, *values: object) -> int:
        return self._unit._raw_unless_unplugged("EmulonGetTimesAndValues", *values)

    def serves(self, stream: "Stream") -> bool:
        return self._unit._stream is stream and not self._unit.closed

    def stop(self) -> None:
        self._unit.stop()
