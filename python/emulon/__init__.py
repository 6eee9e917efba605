"""Emulon from Python: the emulated oscilloscope's units, captures in volts and streams, over ctypes and numpy.

    import emulon
    with emulon.open("ZT9B") as unit:
        unit.channel("A", range="2V")
        unit.siggen("A", "sine", frequency=1e3, amplitude=1.0)
        capture = unit.block(1000, timebase=12)

The library is found on first use: lib_path=, the EMULON_LIBRARY variable, a copy shipped in this
package, the system's search path, or the build tree of a checkout.
"""
#: The package's version, the driver's (CMakeLists.txt); a test holds the two together.
__version__ = "1.0.6.0"

from ._drivers import close_all, driver_version, model_info, models, open
from ._loader import LIBRARY_VARIABLE
from .capture import Capture, Chunk
from .driver import Driver
from .enums import EXTERNAL, Channel, Coupling, Direction, Ets, Range, TimeUnit, Wave
from .errors import EmulonError, LibraryNotFoundError, TriggerTimeout, UnitUnplugged
from .loading import load, load_capture
from .model_info import ModelInfo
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
    "load_capture",
    "model_info",
    "models",
    "open",
]
