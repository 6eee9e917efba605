"""The bindings against the public header: every prototype and constant as Emulon.h declares it."""
import ctypes
import re

from conftest import REPO

from emulon import enums
from emulon._library import PROTOTYPES

HEADER = (REPO / "include" / "Emulon.h").read_text()
#: The plain names of the library's exports, from their one list.
EXPORTED = re.findall(r"^\s+(Emulon\w+) = ", (REPO / "src" / "api" / "win32" / "Emulon.def").read_text(), re.M)

C_TYPES = {
    "int16_t": ctypes.c_int16,
    "int32_t": ctypes.c_int32,
    "float": ctypes.c_float,
    "char*": ctypes.c_char_p,
    "int16_t*": ctypes.POINTER(ctypes.c_int16),
    "int32_t*": ctypes.POINTER(ctypes.c_int32),
    "float*": ctypes.POINTER(ctypes.c_float),
}


def header_functions():
    declarations = re.findall(r"(\w+)\s+EMULON_CALL\s+(Emulon\w+)\(([^)]*)\);", HEADER)
    functions = {}
    for result, name, arguments in declarations:
        parsed = []
        for argument in arguments.split(","):
            match = re.fullmatch(r"\s*([\w]+\s*\*?)\s*(\w+)\s*", argument)
            kind, argument_name = match.groups()
            parsed.append((argument_name, C_TYPES[kind.replace(" ", "")]))
        functions[name] = (C_TYPES[result], parsed)
    return functions


def test_every_prototype_is_the_header_declaration():
    declared = header_functions()
    assert sorted(declared) == sorted(EXPORTED)
    bound = {p.name: (p.result, list(p.arguments)) for p in PROTOTYPES}
    assert bound == declared


def test_enums_mirror_the_header_constants():
    defined = {name: int(value) for name, value in re.findall(r"\b(EMULON_\w+)\s*=\s*(\d+)", HEADER)}
    defined.update(
        (name, int(value)) for name, value in re.findall(r"#define\s+(EMULON_\w+)\s+(\d+)\s*$", HEADER, re.M)
    )
    assert enums.header_constants() == defined
    external = re.search(r"#define\s+EMULON_EXTERNAL_TRIGGER_RANGE\s+(EMULON_RANGE_\w+)", HEADER).group(1)
    assert enums.EXTERNAL_TRIGGER_RANGE.header_name == external
