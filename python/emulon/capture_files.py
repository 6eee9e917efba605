"""Captures written as files: CSV, .npy, sigrok sessions (.sr) and WAV, by the file's suffix (loading.py
reads them back, telling the format by the content). Standard library zipfile and struct, with numpy.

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
from typing import Dict, List, Mapping, Protocol, Tuple

import numpy as np
from numpy.typing import NDArray

from ._loader import PathLike

SUFFIXES = (".csv", ".npy", ".sr", ".wav")
class Saved(Protocol):
    """What a writer takes of a Capture."""

    times: NDArray[np.float64]
    counts: Dict[str, NDArray[np.int16]]
    volts: Mapping[str, NDArray[np.float64]]
    interval: float


#: Counts per full scale of every model's 16-bit values.
_COUNTS_PER_FULL_SCALE = 32768.0


def is_capture_file(path: PathLike) -> bool:
    return Path(path).suffix.lower() in SUFFIXES


def _suffix(path: PathLike) -> str:
    suffix = Path(path).suffix.lower()
    if suffix not in SUFFIXES:
        raise ValueError(f"{os.fspath(path)!r}: a capture is saved as {', '.join(SUFFIXES)}, not {suffix or 'no suffix'}")
    return suffix


def _letters(capture: Saved) -> List[str]:
    return sorted(capture.volts)


def _rate(capture: Saved) -> Tuple[int, bool]:
    """The whole Hz a session or WAV holds, and whether that is the exact rate."""
    if not capture.interval > 0:
        raise ValueError("a capture without an interval has no sample rate to save")
    rate = 1.0 / capture.interval
    whole = max(1, round(rate))
    return whole, abs(rate - whole) <= 1e-9 * rate


def _full_scale(capture: Saved, letter: str) -> float:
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


def save_capture(capture: Saved, path: PathLike) -> None:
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


