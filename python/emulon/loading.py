"""emulon.load: the library, or a capture file, by what the path names."""
from __future__ import annotations

from typing import Optional, Union, overload

from ._drivers import load as load_library
from ._loader import PathLike
from .capture import Capture
from .capture_files import is_capture_file, load_capture
from .driver import Driver


@overload
def load(lib_path: Optional[PathLike] = None) -> Driver: ...


@overload
def load(lib_path: PathLike, *, capture: bool) -> Union[Driver, Capture]: ...


def load(lib_path: Optional[PathLike] = None, *, capture: Optional[bool] = None) -> Union[Driver, Capture]:
    """The library at lib_path (or found as the package describes), loaded once and kept; or, for a
    path ending in .csv, .npy, .sr or .wav (or with capture=True), the Capture that file holds
    (load_capture, typed as such)."""
    if lib_path is not None and (capture or (capture is None and is_capture_file(lib_path))):
        return load_capture(lib_path)
    return load_library(lib_path)
