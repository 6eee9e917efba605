"""`emulon explore` from Python: the command-line tool found and run, and the pytest option that explores
each selected test.

The tool is the one EMULON_TOOL names, else `emulon` on PATH, else, in a checkout, the build tree's
build/native/tools/emulon/emulon.
"""
from __future__ import annotations

import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path
from typing import List, Optional, Sequence

TOOL_VARIABLE = "EMULON_TOOL"
_CHECKOUT_TOOL = Path(__file__).resolve().parents[2] / "build" / "native" / "tools" / "emulon" / "emulon"


def find_tool() -> str:
    """The emulon program's path; raises FileNotFoundError naming each place tried."""
    tried: List[str] = []
    named = os.environ.get(TOOL_VARIABLE)
    if named:
        if os.access(named, os.X_OK):
            return named
        tried.append(f"{TOOL_VARIABLE}={named} (not an executable file)")
    found = shutil.which("emulon")
    if found:
        return found
    tried.append("emulon on PATH (none)")
    if os.access(_CHECKOUT_TOOL, os.X_OK):
        return str(_CHECKOUT_TOOL)
    tried.append(f"{_CHECKOUT_TOOL} (not built: cmake --workflow --preset native)")
    raise FileNotFoundError("the emulon program was not found; tried " + "; ".join(tried))


def run(arguments: Sequence[str]) -> int:
    """Runs `emulon ARGUMENTS...` with this process's terminal; gives its exit status."""
    return subprocess.call([find_tool(), *arguments])


# pytest: --emulon-explore runs each selected test under every planned fault, as its own pytest.

OPTION = "--emulon-explore"
ARGUMENTS_OPTION = "--emulon-explore-args"


def add_pytest_options(parser) -> None:  # type: ignore[no-untyped-def]
    group = parser.getgroup("emulon")
    group.addoption(OPTION, action="store_true", default=False,
                    help="run each selected test under every driver fault `emulon explore` plans, and fail it when "
                         "a run crashes, hangs, leaks a unit or spins")
    group.addoption(ARGUMENTS_OPTION, default="", metavar="OPTIONS",
                    help="options for emulon explore, such as '--clock 1000 -j 4'")


class ExploreEachTest:
    """Replaces each test's run by an exploration of a pytest that runs that test alone."""

    def __init__(self, config) -> None:  # type: ignore[no-untyped-def]
        self._config = config
        self._options = shlex.split(config.getoption(ARGUMENTS_OPTION.lstrip("-").replace("-", "_")))
        self._reports = Path(str(config.rootpath)) / ".emulon-explore"

    def _command(self, item) -> List[str]:  # type: ignore[no-untyped-def]
        folder = self._reports / re.sub(r"[^A-Za-z0-9_.-]+", "_", item.nodeid)
        return [find_tool(), "explore", "-q", "--report", str(folder), *self._options, "--",
                sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "no:randomly", item.nodeid]

    def pytest_runtest_protocol(self, item, nextitem):  # type: ignore[no-untyped-def]
        from _pytest.reports import TestReport

        item.ihook.pytest_runtest_logstart(nodeid=item.nodeid, location=item.location)
        # The test's pytest imports this same package, wherever it was imported from here.
        environment = dict(os.environ)
        package_parent = str(Path(__file__).resolve().parents[1])
        environment["PYTHONPATH"] = os.pathsep.join(filter(None, [package_parent, environment.get("PYTHONPATH")]))
        process = subprocess.run(self._command(item), cwd=str(self._config.invocation_params.dir),
                                 capture_output=True, text=True, env=environment)
        outcome = "passed" if process.returncode == 0 else "failed"
        longrepr: Optional[str] = None
        if process.returncode != 0:
            longrepr = f"emulon explore exited with status {process.returncode}\n{process.stdout}{process.stderr}"
        report = TestReport(item.nodeid, item.location, {}, outcome, longrepr, "call",
                            sections=[("emulon explore", process.stdout)])
        item.ihook.pytest_runtest_logreport(report=report)
        item.ihook.pytest_runtest_logfinish(nodeid=item.nodeid, location=item.location)
        return True
