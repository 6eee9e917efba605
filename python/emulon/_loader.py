"""Finding and loading the Emulon shared library.

The places, in order: an explicit path, the EMULON_LIBRARY variable, a library shipped inside this
package (an install from a built checkout, or the wheel of `make wheel`), the system's library search,
the places a package or `cmake --install` puts it (found before the loader's cache knows them), and the
build tree when the package runs from a checkout. A path
given explicitly (argument or variable) is the only one tried, so that a broken choice is reported
instead of silently replaced by another library.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import struct
import sys
import sysconfig
from pathlib import Path
from typing import Callable, List, Optional, Sequence, Tuple, Union

from .errors import LibraryNotFoundError

LIBRARY_VARIABLE = "EMULON_LIBRARY"
LIBRARY_NAME = "Emulon"

PACKAGE_DIR = Path(__file__).resolve().parent
#: Where a packaged build puts the library.
SHIPPED_DIR = PACKAGE_DIR / "lib"
#: The checkout this package lies in, if it lies in one (python/emulon/ below the root).
CHECKOUT_ROOT = PACKAGE_DIR.parent.parent
#: Where the Debian package and `cmake --install` (to its default prefix) put the library.
INSTALL_PREFIXES = (Path("/usr/local"), Path("/usr"))
#: The name the library is installed under: its soname.
INSTALLED_NAME = f"lib{LIBRARY_NAME}.so.1"

PathLike = Union[str, "os.PathLike[str]"]
#: The most characters of a path that an error quotes: a path of any length is cut in its middle.
SHOWN_PATH = 160


def interpreter_bits() -> int:
    return struct.calcsize("P") * 8


def file_name(platform: str = sys.platform) -> str:
    if platform == "win32":
        return f"{LIBRARY_NAME}.dll"
    if platform == "darwin":
        return f"lib{LIBRARY_NAME}.dylib"
    return f"lib{LIBRARY_NAME}.so"


def loader_class(platform: str = sys.platform, bits: Optional[int] = None) -> Callable[..., ctypes.CDLL]:
    """32-bit Windows exports stdcall functions; everywhere else the C convention holds."""
    if platform == "win32" and (bits or interpreter_bits()) == 32:
        return ctypes.WinDLL  # type: ignore[attr-defined,no-any-return]
    return ctypes.CDLL


def build_tree_candidates(root: Path, platform: str = sys.platform, bits: Optional[int] = None) -> List[Path]:
    """The libraries that `make` builds in a checkout, the one for tests first."""
    if not (root / "include" / "Emulon.h").is_file():
        return []
    if platform == "win32":
        return [
            root / "build" / ("win64" if (bits or interpreter_bits()) == 64 else "win32") / "src" / file_name(platform)
        ]
    return [root / "build" / folder / "src" / file_name(platform) for folder in ("native", "release")]


def installed_candidates(prefixes: Tuple[Path, ...], platform: str = sys.platform) -> List[Path]:
    """The installed library under each prefix, in the library folders GNU installs use."""
    if platform in ("win32", "darwin"):
        return []
    folders = ["lib", "lib64"]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    if multiarch:
        folders.insert(0, f"lib/{multiarch}")
    return [prefix / folder / INSTALLED_NAME for prefix in prefixes for folder in folders]


def binary_bits(path: Path) -> Optional[int]:
    """32 or 64 for an ELF, PE or Mach-O file; None when the header tells nothing."""
    try:
        with open(path, "rb") as handle:
            head = handle.read(4096)
    except OSError:
        return None
    if head[:4] == b"\x7fELF" and len(head) > 4:
        return {1: 32, 2: 64}.get(head[4])
    if head[:4] in (b"\xce\xfa\xed\xfe", b"\xcf\xfa\xed\xfe"):
        return 32 if head[0] == 0xCE else 64
    if head[:2] == b"MZ" and len(head) >= 0x40:
        offset = struct.unpack_from("<I", head, 0x3C)[0]
        if offset + 6 <= len(head) and head[offset : offset + 4] == b"PE\0\0":
            machine = struct.unpack_from("<H", head, offset + 4)[0]
            return {0x14C: 32, 0x8664: 64, 0xAA64: 64, 0x1C4: 32}.get(machine)
    return None


def shown(place: str) -> str:
    """A place as an error quotes it: its start and end, with how long it is, when it is long."""
    if len(place) <= SHOWN_PATH:
        return place
    half = SHOWN_PATH // 2
    return f"{place[:half]}...{place[-half:]} ({len(place)} characters)"


def _why_not(path: Path, error: OSError) -> str:
    bits = binary_bits(path)
    if bits is not None and bits != interpreter_bits():
        return (
            f"it is a {bits}-bit library and this Python is {interpreter_bits()}-bit; "
            f"use a {interpreter_bits()}-bit build of Emulon"
        )
    # The system's message may quote the path in full.
    return (error.strerror or str(error) or type(error).__name__).replace(str(path), shown(str(path)))


def _missing(library: ctypes.CDLL, required: Sequence[str]) -> List[str]:
    missing = []
    for name in required:
        try:
            library[name]
        except AttributeError:
            missing.append(name)
    return missing


def _try(
    candidate: str, tried: List[Tuple[str, str]], required: Sequence[str], is_file: bool = True
) -> Optional[ctypes.CDLL]:
    try:
        present = not is_file or Path(candidate).is_file()
    except OSError as error:  # a name too long for the system, say
        tried.append((candidate, _why_not(Path(candidate), error)))
        return None
    if not present:
        tried.append((candidate, "no such file"))
        return None
    try:
        library = loader_class()(candidate)
    except OSError as error:
        tried.append((candidate, _why_not(Path(candidate), error)))
        return None
    missing = _missing(library, required)
    if missing:
        more = f" and {len(missing) - 1} more of its {len(required)} functions" if len(missing) > 1 else ""
        tried.append((candidate, f"it loads but is not the Emulon library: it lacks {missing[0]}{more}"))
        return None
    return library


def _explicit(path: PathLike) -> str:
    chosen = Path(os.path.abspath(path))
    try:
        folder = chosen.is_dir()
    except OSError:  # too long a name, say: loading it then says so
        folder = False
    return str(chosen / file_name() if folder else chosen)


def load(lib_path: Optional[PathLike] = None, required: Sequence[str] = ()) -> Tuple[ctypes.CDLL, str]:
    """The loaded library and the path (or name) it was loaded from; a library that lacks any of the
    required functions is not the one looked for."""
    tried: List[Tuple[str, str]] = []
    explicit = lib_path if lib_path is not None else os.environ.get(LIBRARY_VARIABLE) or None
    if explicit is not None:
        where = "lib_path" if lib_path is not None else LIBRARY_VARIABLE
        candidate = _explicit(explicit)
        library = _try(candidate, tried, required)
        if library is not None:
            return library, candidate
        raise _not_found(tried, f"the library named by {where} could not be loaded", f"point {where} at one that loads")

    shipped = str(SHIPPED_DIR / file_name())
    library = _try(shipped, tried, required)
    if library is not None:
        return library, shipped
    system_name = ctypes.util.find_library(LIBRARY_NAME)
    if system_name is None:
        tried.append((f"ctypes.util.find_library({LIBRARY_NAME!r})", "found nothing"))
    else:
        library = _try(system_name, tried, required, is_file=os.path.isabs(system_name))
        if library is not None:
            return library, system_name
    for candidate_path in installed_candidates(INSTALL_PREFIXES):
        if candidate_path.is_file():
            library = _try(str(candidate_path), tried, required)
            if library is not None:
                return library, str(candidate_path)
    checkout = build_tree_candidates(CHECKOUT_ROOT)
    if not checkout:
        tried.append((str(CHECKOUT_ROOT), "not a checkout of Emulon, so no build tree"))
    for candidate_path in checkout:
        library = _try(str(candidate_path), tried, required)
        if library is not None:
            return library, str(candidate_path)
    if checkout:
        step = (
            f"build it: `cmake --preset native && cmake --build --preset native --target emulon` in {CHECKOUT_ROOT}"
        )
    else:
        step = (
            f"install the library where the system finds it (the Debian package that `make package` writes), "
            f"or set {LIBRARY_VARIABLE} to its path"
        )
    raise _not_found(tried, "no Emulon library could be loaded", step)


def _not_found(tried: List[Tuple[str, str]], headline: str, step: str) -> LibraryNotFoundError:
    lines = "\n".join(f"  {shown(place)}: {why}" for place, why in tried)
    return LibraryNotFoundError(f"{headline}; tried:\n{lines}\nTo fix it, {step}.")
