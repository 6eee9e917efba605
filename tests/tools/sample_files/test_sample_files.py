"""Files that sigrok-cli writes and reads: the tool's .sr and WAV read back by it, and its own
sessions and WAV files replayed through an emulated unit. sigrok-cli 0.7.2 prints analog values with
2 to 4 digits only (-O analog, -O csv), so values are compared through a session it rewrites
(`-i x -o y.sr`), which keeps every float32."""
import json
import os
import shutil
import struct
import subprocess
import wave
import zipfile

import pytest

EMULON = os.environ.get("EMULON_CLI", "emulon")
SIGROK = shutil.which("sigrok-cli")
pytestmark = pytest.mark.skipif(SIGROK is None, reason="sigrok-cli is not installed")


def run(*arguments, cwd, exit_checked=True):
    result = subprocess.run([*arguments], cwd=cwd, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0 or not exit_checked, f"{arguments}: {result.stderr}"
    return result


def hertz(text):
    """A sigrok rate text ("200 kHz", "3.90625 MHz") in Hz."""
    number, _, unit = text.partition(" ")
    return float(number) * {"Hz": 1, "kHz": 1e3, "MHz": 1e6, "GHz": 1e9}[unit or "Hz"]


def session(path):
    """The sample rate text, the analog names and the float32 values of each, from a .sr."""
    with zipfile.ZipFile(path) as archive:
        metadata = archive.read("metadata").decode()
        keys = dict(line.split("=", 1) for line in metadata.splitlines() if "=" in line)
        names = {int(key[6:]): value for key, value in keys.items() if key.startswith("analog") and key[6:].isdigit()}
        traces = {}
        for number, name in sorted(names.items()):
            chunks = sorted((int(entry.rsplit("-", 1)[1]), entry) for entry in archive.namelist()
                            if entry.startswith(f"analog-1-{number}-"))
            data = b"".join(archive.read(entry) for _, entry in chunks)
            traces[name] = list(struct.unpack(f"<{len(data) // 4}f", data))
    return keys["samplerate"], traces


def test_a_capture_written_as_sr_reads_back_in_sigrok_with_every_value_its_rate_and_names(tmp_path):
    run(EMULON, "capture", "ZT9B", "--channel", "A:range=2V:coupling=dc", "--channel", "B:range=5V",
        "--siggen", "A:sine:1kHz:1V", "--siggen", "B:square:2kHz:2V", "--timebase", "8", "-q", "-o", "x.sr",
        cwd=tmp_path)
    run(SIGROK, "-i", "x.sr", "-o", "y.sr", cwd=tmp_path)
    rate, ours = session(tmp_path / "x.sr")
    sigrok_rate, theirs = session(tmp_path / "y.sr")
    assert list(theirs) == ["A", "B"] and theirs == ours and len(ours["A"]) == 1000
    assert hertz(sigrok_rate) == hertz(rate)
    sidecar = json.loads((tmp_path / "x.sr.json").read_text())
    assert sidecar["file"]["sample_rate_hz"] * float(sidecar["interval_seconds"]) == pytest.approx(1, rel=1e-6)


def wav_floats(path):
    data = path.read_bytes()
    assert data[20:22] == b"\x03\x00"  # IEEE float, which Python's wave module does not read
    channels, rate = struct.unpack("<HI", data[22:28])
    values = struct.unpack(f"<{(len(data) - 44) // 4}f", data[44:])
    return rate, [list(values[c::channels]) for c in range(channels)]


def test_a_wav_written_by_the_tool_reads_back_in_sigrok_with_the_same_values(tmp_path):
    # sigrok-cli's session writer takes one channel from a WAV (more stop it): the exact check is on one.
    run(EMULON, "capture", "ZT9B", "--channel", "A:range=2V:coupling=dc", "--siggen", "A:triangle:1kHz:1V",
        "--timebase", "8", "-q", "-o", "x.wav", cwd=tmp_path)
    rate, ours = wav_floats(tmp_path / "x.wav")
    run(SIGROK, "-I", "wav", "-i", "x.wav", "-o", "y.sr", cwd=tmp_path)
    sigrok_rate, theirs = session(tmp_path / "y.sr")
    assert list(theirs.values()) == ours and hertz(sigrok_rate) == rate and len(ours[0]) == 1000
    file = json.loads((tmp_path / "x.wav.json").read_text())["file"]
    assert file["full_scale_volts"] == {"A": 2.0}
    # Two channels, through its printed values (2 to 4 digits).
    run(EMULON, "capture", "ZT9B", "--channel", "A:range=2V:coupling=dc", "--channel", "B:range=5V",
        "--siggen", "A:triangle:1kHz:1V", "--siggen", "B:sine:3kHz:4V", "--timebase", "8", "-q", "-o", "two.wav",
        cwd=tmp_path)
    _, ours = wav_floats(tmp_path / "two.wav")
    # This sigrok-cli fails a reference count check as it ends, after printing every value.
    printed = run(SIGROK, "-I", "wav", "-i", "two.wav", "-O", "analog", cwd=tmp_path,
                  exit_checked=False).stdout.splitlines()
    values = {"CH1": [], "CH2": []}
    for line in printed:
        name, _, value = line.partition(": ")
        if name in values:
            values[name].append(float(value.split()[0]))
    assert len(values["CH1"]) == len(values["CH2"]) == 1000
    for mine, printed_values in zip(ours, values.values()):
        assert all(abs(a - b) <= 0.006 + 0.005 * abs(a) for a, b in zip(mine, printed_values))


def stream_replay(tmp_path, scenario, seconds="1s"):
    (tmp_path / "scenario.json").write_text(json.dumps(scenario))
    run(EMULON, "stream", "ZT9B", "--scenario", "scenario.json", "--channel", "A:range=20V:coupling=dc",
        "--channel", "B:range=20V:coupling=dc", "--duration", seconds, "-q", "-o", "out.csv", cwd=tmp_path)
    rows = [line.split(",") for line in (tmp_path / "out.csv").read_text().splitlines()[1:]]
    return [float(row[1]) for row in rows], [float(row[2]) for row in rows]


def matches_within(replayed, recorded, step):
    """Whether the replay is the recording from some sample on, looped, within one converter step."""
    n = len(recorded)
    return any(all(abs(v - recorded[(start + i) % n]) <= step for i, v in enumerate(replayed)) for start in range(n))


def test_a_session_of_sigrok_demo_driver_replays_within_one_converter_step(tmp_path):
    run(SIGROK, "-d", "demo", "--channels", "A0,A1", "--samples", "10000", "-o", "demo.sr", cwd=tmp_path)
    rate, traces = session(tmp_path / "demo.sr")
    assert rate == "200 kHz"
    # The unit streams one sample per millisecond of its clock: at speed 0.005 that is the file's own
    # sample interval. Its clock runs 10 times fast, so that the second of replay takes a tenth.
    a, b = stream_replay(tmp_path, {"version": 2, "models": {"*": {"clock": 10, "channels": {
        "A": {"capture": "demo.sr", "speed": 0.005},
        "B": {"capture": "demo.sr", "channel": "A1", "speed": 0.005}}}}})
    step = 20 / 128  # the 8-bit converter's step on the 20 V range
    assert len(a) == 1000
    assert matches_within(a, traces["A0"], step) and matches_within(b, traces["A1"], step)
    assert not matches_within(b, traces["A0"], step)


def test_a_wav_that_sigrok_writes_replays_and_a_python_written_pcm_one_too(tmp_path):
    run(SIGROK, "-d", "demo", "--channels", "A1", "--samples", "2000", "-o", "d.sr", cwd=tmp_path)
    run(SIGROK, "-i", "d.sr", "-O", "wav", "-o", "d.wav", cwd=tmp_path)
    _, traces = session(tmp_path / "d.sr")
    with wave.open(str(tmp_path / "pcm.wav"), "wb") as pcm:
        pcm.setnchannels(1), pcm.setsampwidth(2), pcm.setframerate(1000)
        pcm.writeframes(b"".join(struct.pack("<h", (i % 50) * 600 - 15000) for i in range(500)))
    # A WAV's full scale is +-1; the demo's +-10 V come back at scale 1.
    a, b = stream_replay(tmp_path, {"version": 2, "models": {"*": {"clock": 10, "channels": {
        "A": {"capture": "d.wav", "speed": 0.005},
        "B": {"capture": "pcm.wav", "scale": 10}}}}})
    assert matches_within(a, traces["A1"], 20 / 128)
    assert matches_within(b, [((i % 50) * 600 - 15000) / 32768 * 10 for i in range(500)], 20 / 128)
