"""The guide's shell example, run as written, against the program under test."""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

GUIDE = Path(__file__).resolve().parents[3] / "docs" / "panel.md"


@pytest.mark.skipif(not shutil.which("curl") or not shutil.which("bash"), reason="needs curl and bash")
def test_the_guides_curl_example_runs_as_written(tmp_path):
    example = GUIDE.read_text().split("## Example", 1)[1]
    script = re.search(r"```sh\n(.*?)```", example, re.S).group(1)
    program = Path(os.environ["EMULON_PANEL"]).resolve()
    # `emulon` as the guide names it: the program under test, first on the path.
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "emulon").symlink_to(program)
    result = subprocess.run(["bash", "-e", "-c", script], cwd=tmp_path, capture_output=True, text=True, timeout=60,
                            env={**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}"})
    assert result.returncode == 0, result
    lines = (tmp_path / "capture.csv").read_text().splitlines()
    assert lines[0] == "time_ps,A_V" and len(lines) == 1001, lines[:3]
    # The square of the example: two levels, +/-0.5 V.
    volts = sorted({round(float(line.split(",")[1]), 1) for line in lines[1:]})
    assert volts == [-0.5, 0.5], volts
