"""Where the library is looked for, and what the error says when it is nowhere."""
import ctypes
import ctypes.util
import os
import struct
from pathlib import Path

import pytest

import emulon
from emulon import _loader

PLACES = ("lib_path", "variable", "shipped", "system", "installed", "checkout")


@pytest.fixture
def built() -> Path:
    return Path(emulon.load().path).resolve()


@pytest.fixture
def places(tmp_path, built, monkeypatch):
    """A copy of the library for each place it may be found in, switched on per test."""
    name = _loader.file_name()
    copies = {}
    for place in PLACES:
        folder = tmp_path / place
        if place == "installed":
            library = _loader.installed_candidates((folder,))[0]
        elif place == "checkout":
            (folder / "include").mkdir(parents=True)
            (folder / "include" / "Emulon.h").write_text("")
            library = folder / "build" / "native" / "src" / name
        else:
            library = folder / name
        library.parent.mkdir(parents=True, exist_ok=True)
        copies[place] = library
    monkeypatch.delenv(_loader.LIBRARY_VARIABLE, raising=False)
    monkeypatch.setattr(_loader, "SHIPPED_DIR", copies["shipped"].parent)
    monkeypatch.setattr(_loader, "CHECKOUT_ROOT", tmp_path / "checkout")
    monkeypatch.setattr(_loader, "INSTALL_PREFIXES", (tmp_path / "installed",))
    monkeypatch.setattr(ctypes.util, "find_library", lambda wanted: None)

    def present(*chosen):
        for place in chosen:
            os.symlink(built, copies[place])
            if place == "variable":
                monkeypatch.setenv(_loader.LIBRARY_VARIABLE, str(copies[place]))
            if place == "system":
                monkeypatch.setattr(ctypes.util, "find_library", lambda wanted: str(copies["system"]))
        return copies

    return present


@pytest.mark.parametrize(
    "present, expected",
    [
        (PLACES, "lib_path"),
        (PLACES[1:], "variable"),
        (PLACES[2:], "shipped"),
        (PLACES[3:], "system"),
        (PLACES[4:], "installed"),
        (PLACES[5:], "checkout"),
    ],
)
def test_the_first_place_that_has_the_library_wins(places, present, expected):
    copies = places(*present)
    lib_path = copies["lib_path"] if "lib_path" in present else None
    _, path = _loader.load(lib_path)
    assert path == str(copies[expected])


def test_a_directory_as_lib_path_means_the_library_in_it(places):
    copies = places("lib_path")
    assert _loader.load(copies["lib_path"].parent)[1] == str(copies["lib_path"])


def test_an_explicit_choice_that_fails_is_not_replaced_by_another(places, monkeypatch, tmp_path):
    places("shipped", "checkout")
    monkeypatch.setenv(_loader.LIBRARY_VARIABLE, str(tmp_path / "missing.so"))
    with pytest.raises(emulon.LibraryNotFoundError, match="EMULON_LIBRARY could not be loaded") as raised:
        _loader.load()
    assert "missing.so: no such file" in str(raised.value)
    assert "shipped" not in str(raised.value)


def test_when_nothing_loads_the_error_lists_every_place_tried_and_the_step_that_fixes_it(places):
    copies = places()
    with pytest.raises(emulon.LibraryNotFoundError) as raised:
        _loader.load()
    message = str(raised.value)
    build = "`cmake --preset native && cmake --build --preset native --target emulon`"
    assert message.endswith(f"To fix it, build it: {build} in {copies['checkout'].parents[3]}.")
    for expected in (
        str(copies["shipped"]),
        "find_library('Emulon'): found nothing",
        str(copies["checkout"]),
        str(copies["checkout"]).replace("native", "release"),
    ):
        assert expected in message


def test_an_installed_package_without_a_library_names_the_install_that_fixes_it(places, monkeypatch, tmp_path):
    places()
    monkeypatch.setattr(_loader, "CHECKOUT_ROOT", tmp_path / "site-packages")
    with pytest.raises(emulon.LibraryNotFoundError, match="the Debian package that `make package` writes"):
        _loader.load()


def elf(bits):
    return b"\x7fELF" + bytes([bits // 32, 1, 1]) + bytes(57)


def pe(machine):
    header = bytearray(0x80)
    header[:2] = b"MZ"
    struct.pack_into("<I", header, 0x3C, 0x40)
    header[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<H", header, 0x44, machine)
    return bytes(header)


@pytest.mark.parametrize(
    "content, bits",
    [
        (elf(32), 32),
        (elf(64), 64),
        (pe(0x14C), 32),
        (pe(0x8664), 64),
        (b"\xcf\xfa\xed\xfe" + bytes(28), 64),
        (b"text", None),
    ],
)
def test_bitness_is_read_from_the_file_header(tmp_path, content, bits):
    library = tmp_path / "library"
    library.write_bytes(content)
    assert _loader.binary_bits(library) == bits


def test_a_library_of_the_other_bitness_is_named_as_such(tmp_path):
    other = 32 if _loader.interpreter_bits() == 64 else 64
    library = tmp_path / _loader.file_name()
    library.write_bytes(elf(other) if _loader.file_name().endswith(".so") else pe(0x14C if other == 32 else 0x8664))
    with pytest.raises(emulon.LibraryNotFoundError, match=f"a {other}-bit library and this Python is"):
        _loader.load(library)


@pytest.mark.parametrize(
    "platform, bits, stdcall", [("win32", 32, True), ("win32", 64, False), ("linux", 32, False), ("linux", 64, False)]
)
def test_only_32_bit_windows_loads_with_stdcall(platform, bits, stdcall, monkeypatch):
    # ctypes has WinDLL on Windows only.
    monkeypatch.setattr(ctypes, "WinDLL", object(), raising=False)
    chosen = _loader.loader_class(platform, bits)
    assert (chosen is ctypes.WinDLL, chosen is ctypes.CDLL) == (stdcall, not stdcall)


def test_integers_that_do_not_fit_their_argument_are_refused_before_the_call(zt9b):
    # ctypes would pass range 65543 on as 7, a valid range.
    with pytest.raises(ValueError, match="range=65543 does not fit the 16-bit"):
        zt9b._library.call("EmulonSetChannel", zt9b.handle, 0, 1, 1, 65543)


def _libc() -> str:
    with open("/proc/self/maps") as maps:
        return next(line.split()[-1] for line in maps if "/libc.so" in line or "/libc-" in line)


@pytest.mark.skipif(not os.path.exists("/proc/self/maps"), reason="finds the C library through /proc")
@pytest.mark.parametrize(
    "named, why",
    [
        (_libc, r"it loads but is not the Emulon library: it lacks EmulonCloseUnit and 17 more of its 18 functions"),
        (lambda: "/tmp/" + "x" * 120_000 + ".so", "File name too long"),
    ],
    ids=["another library", "a path too long"],
)
def test_a_named_library_that_is_not_emulon_is_refused_with_why_and_the_path_cut_short(monkeypatch, named, why):
    path = named()
    monkeypatch.setenv(_loader.LIBRARY_VARIABLE, path)
    with pytest.raises(emulon.LibraryNotFoundError) as raised:
        emulon.Driver()
    message = str(raised.value)
    assert why in message and "EMULON_LIBRARY could not be loaded" in message
    assert path[:40] in message and len(message) < 1000, message[:2000]
