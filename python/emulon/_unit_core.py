"""What every trade of a unit stands on: its handle, its lock, and the calls of the library made on it."""
from __future__ import annotations

import ctypes
import weakref
from typing import TYPE_CHECKING, Callable, Optional, Protocol, Tuple, Union

from ._fork_safe import ForkSafeLock
from ._library import LOCK, Library
from .errors import EmulonError, UnitUnplugged, fault_error
from .model_info import ModelInfo

if TYPE_CHECKING:
    from .stream import Stream

#: A refusal's reason and what the model allows instead, each None where the wrapper cannot tell.
Reason = Tuple[Optional[str], Optional[str]]


class UnitOwner(Protocol):
    """What a unit needs of the driver that opened it (driver.Driver)."""

    library: Library

    def model_info(self, model: Union[str, int]) -> ModelInfo:
        """The facts of a model, by name or catalogue index."""


class UnitCore:
    """An open unit's handle, with the calls made on it and the facts of its model."""

    handle: int
    index: int
    model: str
    _lock: ForkSafeLock

    def __init__(self, driver: UnitOwner, handle: int, index: int, name: str) -> None:
        self._driver = driver
        self._library = driver.library
        self.handle = handle
        self.index = index
        self.model = name
        self._closer = weakref.finalize(self, self._library.raw, "EmulonCloseUnit", handle)
        # Compound operations (a capture, a stream read) of one unit do not interleave.
        self._lock = ForkSafeLock(reentrant=True)
        #: The stream the unit runs, until a block capture, a stop or the close ends it.
        self._stream: Optional["Stream"] = None
        low, high = ctypes.c_int32(), ctypes.c_int32()
        self._library.call("EmulonGetMinMaxADC", handle, ctypes.byref(low), ctypes.byref(high))
        self.adc_limits: Tuple[int, int] = (low.value, high.value)

    @property
    def closed(self) -> bool:
        return not self._closer.alive

    # The test and the call are made under the library lock: a handle closed in between could already
    # name another thread's new unit.
    def _call(
        self, name: str, *values: object, explain: Optional[Callable[[], Reason]] = None, checked: bool = False
    ) -> int:
        with LOCK:
            self._refuse_if_closed(name)
            return self._library.call(name, self.handle, *values, explain=explain, checked=checked)

    def _raw(self, name: str, *values: object) -> int:
        """The result as it is, 0 included, with no reason looked up: for a 0 that is an answer."""
        with LOCK:
            self._refuse_if_closed(name)
            return self._library.raw(name, self.handle, *values)

    def _raw_unless_unplugged(self, name: str, *values: object) -> int:
        """The result as it is, 0 included, but for a unit that a scenario's fault unplugged: that raises."""
        return self._raw_with_reason(name, *values)[0]

    def _raw_with_reason(self, name: str, *values: object) -> Tuple[int, Optional[str]]:
        """The result as it is and, for a 0, the library's reason (None where it wrote none); raises
        UnitUnplugged for a unit that a scenario's fault unplugged."""
        with LOCK:
            self._refuse_if_closed(name)
            result = self._library.raw_fresh(name, self.handle, *values)
            if result != 0:
                return result, None
            reason = self._library.reason_of(name)
            injected = fault_error(self._library.refused(name, self.handle, *values), reason)
            if isinstance(injected, UnitUnplugged):
                raise injected
            return result, reason

    def _refuse_if_closed(self, name: str) -> None:
        if self.closed:
            raise EmulonError(f"{name}: the unit of {self.model} is closed")

    def _end_stream(self) -> None:
        self._stream = None

    def stop(self) -> None:
        """Ends any block capture or stream."""
        with self._lock:
            self._end_stream()
            self._call("EmulonStop")

    @property
    def info(self) -> ModelInfo:
        """Channels, ranges, timebases and memory of the model, as the library answers them."""
        return self._driver.model_info(self.index)

    def _info_or_none(self) -> Optional[ModelInfo]:
        try:
            return self.info
        except EmulonError:
            return None

    @property
    def max_oversample(self) -> int:
        value = ctypes.c_int32()
        self._call("EmulonGetMaxOversample", ctypes.byref(value))
        return value.value
