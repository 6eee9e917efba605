"""`python -m emulon explore` and the pytest option --emulon-explore, on small programs and tests."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

from emulon import explore

QUICK = "--clock 1000 --delay-ms 20 --calls-per-function 2 -j 4 --timeout 20s"

SOUND = "import emulon\nwith emulon.open(0) as unit:\n    unit.channel('A', range='2V')\n    unit.block(100, 10)\n"

USERS_TESTS = """
import os
import emulon

def test_sound():
    with emulon.open(0) as unit:
        unit.channel("A", range="2V")
        unit.block(100, 10)

def test_leaks_when_a_read_fails():
    unit = emulon.open(0)
    unit.channel("A", range="2V")
    try:
        unit.block(100, 10)
    except emulon.EmulonError:
        os._exit(0)  # gone without closing its unit
    unit.close()
"""


# The programs run import the package under test.
ENVIRONMENT = dict(os.environ, PYTHONPATH=os.pathsep.join(
    filter(None, [str(Path(explore.__file__).resolve().parents[1]), os.environ.get("PYTHONPATH")])))


@pytest.fixture(autouse=True)
def tool():
    try:
        explore.find_tool()
    except FileNotFoundError as error:
        pytest.skip(str(error))


def test_python_m_emulon_explore_runs_the_tools_explore(tmp_path):
    result = subprocess.run(
        [sys.executable, "-m", "emulon", "explore", "-q", *QUICK.split(), "--", sys.executable, "-c", SOUND],
        cwd=tmp_path, capture_output=True, text=True, timeout=300, env=ENVIRONMENT)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "fail EmulonRunBlock" in result.stdout and "handled" in result.stdout
    refused = subprocess.run([sys.executable, "-m", "emulon", "explore", "--", "true"], capture_output=True,
                             text=True, timeout=60, env=ENVIRONMENT)
    assert refused.returncode == 2 and "COMMAND made no call of the library" in refused.stderr


def test_the_pytest_option_explores_each_test_and_reports_per_test(pytester):
    pytester.makepyfile(test_users=USERS_TESTS)
    result = pytester.runpytest("-p", "emulon.pytest_plugin", "--emulon-explore", f"--emulon-explore-args={QUICK}")
    result.assert_outcomes(passed=1, failed=1)
    result.stdout.fnmatch_lines(["*test_leaks_when_a_read_fails*", "*leaked: 1 unit(s) left open*"])
    assert (pytester.path / ".emulon-explore" / "test_users.py_test_sound" / "junit.xml").exists()
