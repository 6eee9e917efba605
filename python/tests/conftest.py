import re
from pathlib import Path
from typing import Iterator

import pytest

import emulon

pytest_plugins = ["emulon.pytest_plugin", "pytester"]

#: The checkout these tests belong to.
REPO = Path(__file__).resolve().parents[2]

#: The project's version as CMakeLists.txt sets it, e.g. "1.2.3.4".
PROJECT_VERSION = re.search(r"project\(Emulon VERSION ([\d.]+)", (REPO / "CMakeLists.txt").read_text()).group(1)

#: How many models the library's catalogue holds, as its source states it.
CATALOGUE_SIZE = int(
    re.search(r"kCatalogueSize = (\d+);", (REPO / "src" / "catalogue" / "device_catalogue.h").read_text()).group(1)
)


@pytest.fixture(autouse=True)
def close_units() -> Iterator[None]:
    yield
    emulon.close_all()


@pytest.fixture
def zt9b() -> Iterator[emulon.Unit]:
    with emulon.open("ZT9B") as unit:
        yield unit
