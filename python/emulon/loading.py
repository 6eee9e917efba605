"""emulon.load: the library, or a capture file (CSV, .npy, a sigrok session or WAV, told by its
content), by what the path names."""
from __future__ import annotations

import json
import os
import struct
import zipfile
from pathlib import Path
from typing import Dict, Optional, Tuple, Union, overload

import numpy as np
from numpy.typing import NDArray

from ._drivers import load as load_library
from ._loader import PathLike
from .capture import Capture
from .capture_files import is_capture_file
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


def _session(path: PathLike) -> Tuple[float, Dict[str, NDArray[np.float64]]]:
    with zipfile.ZipFile(path) as archive:
        text = archive.read("metadata").decode()
        keys: Dict[str, str] = {}
        device = False
        for line in text.splitlines():
            line = line.strip()
            if line.startswith("["):
                device = line == "[device 1]"
            elif device and "=" in line:
                key, value = line.split("=", 1)
                keys[key.strip()] = value.strip()
        number, _, unit = keys["samplerate"].partition(" ")
        rate = float(number) * {"": 1, "Hz": 1, "kHz": 1e3, "MHz": 1e6, "GHz": 1e9}[unit]
        names = sorted((int(k[6:]), v) for k, v in keys.items() if k.startswith("analog") and k[6:].isdigit())
        traces = {}
        for number_of, name in names:
            prefix = f"analog-1-{number_of}-"
            parts = sorted((int(n[len(prefix):]), n) for n in archive.namelist() if n.startswith(prefix))
            data = b"".join(archive.read(n) for _, n in parts)
            traces[name] = np.frombuffer(data, "<f4").astype(np.float64)
    return rate, traces


def _wav(path: PathLike) -> Tuple[float, Dict[str, NDArray[np.float64]]]:
    data = Path(path).read_bytes()
    at, fmt, frames = 12, None, None
    while at + 8 <= len(data):
        name, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:] if size == 0xFFFFFFFF else data[at + 8:at + 8 + size]
        if name == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif name == b"data":
            frames = body
            break
        at += 8 + size + (size & 1)
    if fmt is None or frames is None:
        raise ValueError(f"{os.fspath(path)!r} is a WAV without its fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    kinds = {(3, 32): "<f4", (3, 64): "<f8", (1, 16): "<i2", (1, 32): "<i4", (1, 8): "u1"}
    if (tag, bits) not in kinds:
        raise ValueError(f"{os.fspath(path)!r}: a WAV of format {tag} with {bits} bits is not read here")
    values = np.frombuffer(frames[:len(frames) // (channels * bits // 8) * channels * bits // 8], kinds[tag, bits])
    values = values.astype(np.float64).reshape(-1, channels)
    if tag == 1:
        values = (values - 128) / 128 if bits == 8 else values / float(2 ** (bits - 1))
    sidecar = Path(f"{os.fspath(path)}.json")
    scales = json.loads(sidecar.read_text())["file"].get("full_scale_volts", {}) if sidecar.exists() else {}
    letters = list(scales) if len(scales) == channels else [chr(ord("A") + c) for c in range(channels)]
    return float(rate), {letter: values[:, c] * scales.get(letter, 1.0) for c, letter in enumerate(letters)}


def load_capture(path: PathLike) -> Capture:
    """A capture read back from a file of the four formats, told by its content: times from 0 at the
    file's rate for .sr and WAV, as written for CSV and .npy. Only .npy keeps the counts; the others
    give volts alone (capture.counts is then empty)."""
    with open(path, "rb") as file:
        head = file.read(12)
    counts: Dict[str, NDArray[np.int16]] = {}
    if head.startswith(b"\x93NUMPY"):
        table = np.load(path, allow_pickle=False)
        times = np.asarray(table["time"], np.float64)
        letters = [name for name in table.dtype.names if name != "time" and not name.endswith("_V")]
        counts = {letter: np.ascontiguousarray(table[letter]) for letter in letters}
        volts = {letter: np.ascontiguousarray(table[f"{letter}_V"]) for letter in letters}
    elif head.startswith(b"PK") or head[:4] == b"RIFF":
        rate, volts = _session(path) if head.startswith(b"PK") else _wav(path)
        count = len(next(iter(volts.values()))) if volts else 0
        times = np.arange(count, dtype=np.float64) / rate
    else:
        with open(path, encoding="utf-8") as file:
            names = file.readline().strip().split(",")
        table = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
        times = table[:, 0].copy()
        volts = {name[:-2] if name.endswith("_V") else name: table[:, i + 1].copy() for i, name in enumerate(names[1:])}
    interval = float(times[1] - times[0]) if len(times) > 1 else 0.0
    if head.startswith(b"PK") or head[:4] == b"RIFF":
        interval = 1.0 / rate
    times.flags.writeable = False
    return Capture(times=times, counts=counts, volts=volts, interval=interval)
