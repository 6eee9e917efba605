"""One open unit: its settings by name and in volts, block captures and streams into numpy arrays.

A unit's trades each have a module: _unit_core (the handle and its calls), _settings (channels,
signals, trigger, ETS), _explanations (why a setting was refused), _block (block captures) and
_stream_port (what a Stream uses of it).
"""
from __future__ import annotations

from typing import TYPE_CHECKING

from ._block import PERIODS_SHOWN, POLL_SECONDS, BlockCaptures, Timebase
from ._stream_port import UnitStreamPort

if TYPE_CHECKING:
    from .stream import Stream, StreamPort

__all__ = ["PERIODS_SHOWN", "POLL_SECONDS", "Timebase", "Unit"]


class Unit(BlockCaptures):
    """A unit of an emulated model, open until close() (or the end of its `with` block)."""

    def close(self) -> None:
        """Ends any capture and frees the unit; its handle may then be given to another unit."""
        with self._lock:
            self._stream = None
            self._closer()

    def __enter__(self) -> "Unit":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"handle {self.handle}"
        return f"<emulon.Unit {self.model} ({state})>"

    def stream(self, interval_ms: int, windowed: bool = False, samples: int = 1000) -> "Stream":
        """Starts streaming one sample every interval_ms; iterate over the result for chunks of data.

        samples: the most values one read returns (with windowed=True, the length in intervals of the window
        that ends at each read, which a read returns in full once the stream has run that long; see Chunk).
        Streaming switches the trigger off.
        """
        from .stream import Stream

        with self._lock:
            port: "StreamPort" = UnitStreamPort(self)
            stream = Stream(port, interval_ms, windowed, samples)
            self._stream = stream
            self._trigger = None
            return stream
