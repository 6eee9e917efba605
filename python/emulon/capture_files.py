"""Captures as files: CSV, .npy, sigrok sessions (.sr) and WAV, written and read back by the file's suffix
(reading tells the format by the content). Standard library zipfile, wave and struct, with numpy.

- CSV: a header `time_s,A_V,...`, then one row a sample.
- .npy: a structured array with fields `time` (float64 s), each channel's letter (int16 counts) and
  its letter + `_V` (float64 volts): the one format that keeps the counts.
- .sr: a sigrok session of version 2, each channel an analog trace of float32 volts named by its letter.
- .wav: IEEE float, 32 bits, one channel per letter, each channel's full scale (from its counts and
  volts) as +-1; `FILE.wav.json` names the full scales, and the rate, which a WAV holds in whole Hz.
"""
from __future__ import annotations

import json
import os
import struct
import zipfile
from pathlib import Path
from typing import Dict, List, Tuple

import numpy as np
from numpy.typing import NDArray

from ._loader import PathLike
from .capture import Capture

SUFFIXES = (".csv", ".npy", ".sr", ".wav")
#: Counts per full scale of every model's 16-bit values.
_COUNTS_PER_FULL_SCALE = 32768.0


def is_capture_file(path: PathLike) -> bool:
    return Path(path).suffix.lower() in SUFFIXES


def _suffix(path: PathLike) -> str:
    suffix = Path(path).suffix.lower()
    if suffix not in SUFFIXES:
        raise ValueError(f"{os.fspath(path)!r}: a capture is saved as {', '.join(SUFFIXES)}, not {suffix or 'no suffix'}")
    return suffix


def _letters(capture: Capture) -> List[str]:
    return sorted(capture.volts)


def _rate(capture: Capture) -> Tuple[int, bool]:
    """The whole Hz a session or WAV holds, and whether that is the exact rate."""
    if not capture.interval > 0:
        raise ValueError("a capture without an interval has no sample rate to save")
    rate = 1.0 / capture.interval
    whole = max(1, round(rate))
    return whole, abs(rate - whole) <= 1e-9 * rate


def _full_scale(capture: Capture, letter: str) -> float:
    """The volts of full scale, from a count and its volts; 1 V when every count is 0."""
    counts = capture.counts.get(letter)
    if counts is None or not np.any(counts):
        return 1.0
    at = int(np.flatnonzero(counts)[0])
    return float(capture.volts[letter][at] / counts[at] * _COUNTS_PER_FULL_SCALE)


def _sigrok_rate_text(hertz: int) -> str:
    for factor, unit in ((10**9, "GHz"), (10**6, "MHz"), (10**3, "kHz")):
        if hertz % factor == 0:
            return f"{hertz // factor} {unit}"
    return f"{hertz} Hz"


def save_capture(capture: Capture, path: PathLike) -> None:
    suffix = _suffix(path)
    letters = _letters(capture)
    volts = {letter: np.asarray(capture.volts[letter], np.float64) for letter in letters}
    if suffix == ".csv":
        columns = [capture.times] + [volts[letter] for letter in letters]
        header = ",".join(["time_s"] + [f"{letter}_V" for letter in letters])
        np.savetxt(path, np.column_stack(columns), delimiter=",", header=header, comments="", fmt="%.17g")
    elif suffix == ".npy":
        fields = [("time", "<f8")] + [(name, kind) for letter in letters for name, kind in
                                      ((letter, "<i2"), (f"{letter}_V", "<f8"))]
        table = np.empty(len(capture.times), dtype=fields)
        table["time"] = capture.times
        for letter in letters:
            table[letter] = capture.counts.get(letter, np.zeros(len(capture.times), np.int16))
            table[f"{letter}_V"] = volts[letter]
        np.save(path, table, allow_pickle=False)
    elif suffix == ".sr":
        rate, _ = _rate(capture)
        metadata = "[global]\nsigrok version=0.5.2\n\n[device 1]\n"
        metadata += f"samplerate={_sigrok_rate_text(rate)}\ntotal analog={len(letters)}\n"
        metadata += "".join(f"analog{i + 1}={letter}\n" for i, letter in enumerate(letters))
        with zipfile.ZipFile(path, "w") as archive:
            archive.writestr("version", "2")
            archive.writestr("metadata", metadata, compress_type=zipfile.ZIP_DEFLATED)
            for i, letter in enumerate(letters):
                archive.writestr(f"analog-1-{i + 1}-1", volts[letter].astype("<f4").tobytes(),
                                 compress_type=zipfile.ZIP_DEFLATED)
    else:
        rate, exact = _rate(capture)
        scales = {letter: _full_scale(capture, letter) for letter in letters}
        frames = np.column_stack([volts[letter] / scales[letter] for letter in letters]).astype("<f4")
        data = frames.tobytes()
        fmt = struct.pack("<HHIIHH", 3, len(letters), rate, rate * 4 * len(letters), 4 * len(letters), 32)
        body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
        Path(path).write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)
        sidecar = {"file": {"name": os.fspath(path), "format": "wav", "sample_rate_hz": rate,
                            "sample_rate_rounded": not exact, "full_scale_volts": scales}}
        Path(f"{os.fspath(path)}.json").write_text(json.dumps(sidecar, indent=2) + "\n")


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
