"""The package's example scripts, run as a user would."""
import json
import os
import subprocess
import sys

import emulon
from conftest import REPO

PLOT = REPO / "python" / "examples" / "plot_capture.py"
TOOL = REPO / "build" / "native" / "tools" / "emulon" / "emulon"


def test_without_matplotlib_the_plot_example_draws_the_capture_with_the_tool(tmp_path):
    # A matplotlib that cannot be imported, whether or not one is installed.
    blocker = tmp_path / "blocker"
    blocker.mkdir()
    (blocker / "matplotlib.py").write_text("raise ImportError('hidden for this test')\n")
    variables = dict(os.environ, EMULON_LIBRARY=emulon.load().path)
    variables["PYTHONPATH"] = os.pathsep.join([str(blocker), str(REPO / "python")])
    result = subprocess.run(
        [sys.executable, str(PLOT), "--tool", str(TOOL)],
        cwd=tmp_path,
        env=variables,
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert result.returncode == 0, result.stderr
    assert "capture.svg" in result.stdout
    assert (tmp_path / "capture.svg").read_text().count("<polyline") == 2
    metadata = json.loads((tmp_path / "capture.svg.json").read_text())
    assert metadata["trigger"]["sample_index"] == 500
