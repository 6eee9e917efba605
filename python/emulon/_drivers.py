"""The package's own calls: the libraries loaded once and kept, the models, and opening a unit."""
from __future__ import annotations

from typing import Dict, List, Optional, Union

from ._fork_safe import ForkSafeLock
from ._loader import PathLike
from .driver import Driver
from .model_info import ModelInfo
from .open_environment import ScenarioSource
from .unit import Unit

_drivers: Dict[Optional[str], Driver] = {}
_drivers_lock = ForkSafeLock()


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
