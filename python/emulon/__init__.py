"""Emulon from Python: the emulated oscilloscope's units, captures in volts and streams, over ctypes and numpy.

    import emulon
    with emulon.open("ZT9B") as unit:
        unit.channel("A", range="2V")
        unit.siggen("A", "sine", frequency=1e3, amplitude=1.0)
        capture = unit.block(1000, timebase=12)

The library is found on first use: lib_path=, the EMULON_LIBRARY variable, a copy shipped in this
package, the system's search path, or the build tree of a checkout.
"""
from __future__ import annotations

#: The package's version, the driver's (CMakeLists.txt); a test holds the two together.
__version__ = "1.0.6.0"

import threading
from typing import Dict, List, Optional, Union

from ._loader import LIBRARY_VARIABLE, PathLike
from .capture import Capture, Chunk
from .driver import Driver
from .enums import EXTERNAL, Channel, Coupling, Direction, Ets, Range, TimeUnit, Wave
from .errors import EmulonError, LibraryNotFoundError, TriggerTimeout, UnitUnplugged
from .model_info import ModelInfo
from .open_environment import ScenarioSource
from .stream import Stream
from .unit import Timebase, Unit

__all__ = [
    "__version__",
    "EXTERNAL",
    "LIBRARY_VARIABLE",
    "Capture",
    "Channel",
    "Chunk",
    "Coupling",
    "Direction",
    "Driver",
    "EmulonError",
    "Ets",
    "LibraryNotFoundError",
    "ModelInfo",
    "Range",
    "Stream",
    "TimeUnit",
    "Timebase",
    "TriggerTimeout",
    "Unit",
    "UnitUnplugged",
    "Wave",
    "close_all",
    "driver_version",
    "load",
    "model_info",
    "models",
    "open",
]

_drivers: Dict[Optional[str], Driver] = {}
_drivers_lock = threading.Lock()


def load(lib_path: Optional[PathLike] = None) -> Driver:
    """The library at lib_path (or found as the module describes), loaded once and kept."""
    key = None if lib_path is None else str(lib_path)
    with _drivers_lock:
        if key not in _drivers:
            _drivers[key] = Driver(lib_path)
        return _drivers[key]


def models(lib_path: Optional[PathLike] = None) -> List[str]:
    """The names of the emulated models, in catalogue order."""
    return load(lib_path).models()


def model_info(model: Union[str, int], lib_path: Optional[PathLike] = None) -> ModelInfo:
    """Channels, ranges, timebases and memory of a model."""
    return load(lib_path).model_info(model)


def driver_version(lib_path: Optional[PathLike] = None) -> str:
    return load(lib_path).driver_version()


def open(
    model: Union[str, int] = 0,
    *,
    lib_path: Optional[PathLike] = None,
    scenario: Optional[ScenarioSource] = None,
    seed: Optional[int] = None,
) -> Unit:
    """Opens a unit of a model (name or catalogue index); `with emulon.open("ZT9B") as unit:` closes it always."""
    return load(lib_path).open(model, scenario=scenario, seed=seed)


def close_all() -> int:
    """Closes every unit opened through this package (for test teardown); gives how many were open."""
    with _drivers_lock:
        drivers = list(_drivers.values())
    return sum(driver.close_all() for driver in drivers)
