"""Ships a built Emulon library inside the package, where the loader looks first after EMULON_LIBRARY.

The library shipped is the one EMULON_SHIP_LIBRARY names (as `make wheel` does), else, when this folder
lies in a checkout that has been built, that build's library. A package then ships a native library, so
its wheel is tagged for this platform; with no library found, the package stays pure Python and loads
the system's library or the one named at run time.
"""
import atexit
import os
import shutil
import tempfile
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
SHIP_VARIABLE = "EMULON_SHIP_LIBRARY"
LIBRARY_FILE = "Emulon.dll" if os.name == "nt" else "libEmulon.so"


def library_to_ship():
    named = os.environ.get(SHIP_VARIABLE)
    if named:
        if not Path(named).is_file():
            raise SystemExit(f"{SHIP_VARIABLE}={named}: no such file")
        return Path(named)
    root = HERE.parent
    if not (root / "include" / "Emulon.h").is_file():
        return None
    # The optimised build first, as a package is for use rather than for the tests.
    for folder in ("release", "native"):
        candidate = root / "build" / folder / "src" / LIBRARY_FILE
        if candidate.is_file():
            return candidate
    return None


SHIPPED = library_to_ship()


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        if SHIPPED is not None:
            target = Path(self.build_lib) / "emulon" / "lib"
            target.mkdir(parents=True, exist_ok=True)
            # The file itself, not the soname link the build makes.
            shutil.copyfile(SHIPPED.resolve(), target / LIBRARY_FILE)


class PlatformDistribution(Distribution):
    def has_ext_modules(self):
        return SHIPPED is not None


# An install from the tree leaves nothing in it: the build's own files go to a folder of their own, which
# goes when the build does.
WORK = tempfile.mkdtemp(prefix="emulon-build-")
atexit.register(shutil.rmtree, WORK, True)

setup(
    cmdclass={"build_py": BuildWithLibrary},
    distclass=PlatformDistribution,
    options={"egg_info": {"egg_base": WORK}, "build": {"build_base": WORK}},
)
