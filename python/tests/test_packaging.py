"""The package as users get it: installed into a virtual environment, and the README's quick start."""
import os
import re
import shutil
import subprocess
import sys
import types

import pytest

import emulon
from conftest import PROJECT_VERSION, REPO

PACKAGE_SOURCE = REPO / "python"
#: Creating a virtual environment and installing into it takes a while on a busy machine.
PATIENCE = 600
#: Set while the walk-through runs the suite of its copied checkout, which would otherwise walk through again.
WALKING_THROUGH = "EMULON_TEST_WALKING_THROUGH"


def run(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, timeout=PATIENCE, **options)
    assert result.returncode == 0, f"{command} failed:\n{result.stdout}\n{result.stderr}"
    return result.stdout


def environment(**extra):
    variables = {key: value for key, value in os.environ.items() if key not in ("PYTHONPATH", "PYTHONHOME")}
    variables.update(PIP_DISABLE_PIP_VERSION_CHECK="1", EMULON_LIBRARY=emulon.load().path, **extra)
    return variables


def without_library_variable():
    variables = environment()
    del variables["EMULON_LIBRARY"]
    return variables


INSTALLED_CHECK = """
import importlib.metadata, importlib.resources, pathlib, emulon
assert "site-packages" in pathlib.Path(emulon.__file__).parts, emulon.__file__
assert importlib.resources.files("emulon").joinpath("py.typed").is_file()
plugins = [e.value for e in importlib.metadata.entry_points(group="pytest11") if e.name == "emulon"]
assert plugins == ["emulon.pytest_plugin"], plugins
assert importlib.metadata.version("emulon") == emulon.__version__
shipped = pathlib.Path(emulon.__file__).parent / "lib"
assert pathlib.Path(emulon.load().path).parent == shipped, emulon.load().path
print(emulon.models()[0])
"""

USERS_TEST = """
import pytest

@pytest.mark.emulon(model="ZT7DB")
def test_unit(emulon_unit):
    emulon_unit.channel("B", range="1V")
    emulon_unit.siggen("B", "square", frequency=0.0, amplitude=0.25)
    assert emulon_unit.block(100, 4).volts["B"].max() > 0.24
"""


def readme_commands(section):
    """The shell commands of the README's first sh block after a heading."""
    readme = (REPO / "README.md").read_text()
    block = re.search(rf"{re.escape(section)}.*?```sh\n(.*?)```", readme, re.S).group(1)
    return [line.split() for line in block.splitlines() if line.strip()]


def test_an_install_from_a_built_checkout_ships_its_library_and_the_plugin_is_found(tmp_path):
    # A checkout as the README's reader has it, built: the package's source, the header, the library.
    checkout = tmp_path / "checkout"
    shutil.copytree(
        PACKAGE_SOURCE,
        checkout / "python",
        ignore=shutil.ignore_patterns("tests", "__pycache__", "build", "*.egg-info"),
    )
    (checkout / "include").mkdir()
    shutil.copy(REPO / "include" / "Emulon.h", checkout / "include")
    (checkout / "build" / "native" / "src").mkdir(parents=True)
    os.symlink(os.path.realpath(emulon.load().path), checkout / "build" / "native" / "src" / "libEmulon.so")
    commands = readme_commands("## Using it from Python")
    assert commands[0][:1] == ["/usr/bin/python3"] and commands[1][0] == ".venv/bin/pip", commands
    for command in commands:
        run(command + ["--no-index"] if "install" in command else command, cwd=checkout, env=environment())
    shutil.rmtree(checkout / "build")  # the installed package keeps its own copy
    python = str(checkout / ".venv" / "bin" / "python")
    users = tmp_path / "users"
    users.mkdir()
    assert run([python, "-c", INSTALLED_CHECK], cwd=users, env=without_library_variable()).strip() == "ZT9B"
    (users / "test_users.py").write_text(USERS_TEST)
    output = run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider"], cwd=users, env=without_library_variable())
    assert "1 passed" in output


def built_checkout(root):
    """A copy of this checkout's sources, with its built library and tool linked where a build puts them."""
    shutil.copytree(REPO, root, ignore=shutil.ignore_patterns(".git", "build", ".venv", "__pycache__", "*.egg-info"))
    library = os.path.realpath(emulon.load().path)
    for built, target in ((library, "src"), (REPO / "build" / "native" / "tools" / "emulon" / "emulon", "tools/emulon")):
        (root / "build" / "native" / target).mkdir(parents=True)
        os.symlink(built, root / "build" / "native" / target / os.path.basename(built))
    return root / "build" / "native" / "src" / os.path.basename(library)


@pytest.mark.skipif(WALKING_THROUGH in os.environ, reason="this is the suite that the walk-through runs")
def test_after_the_readme_s_venv_install_the_checkout_s_python_suite_passes(tmp_path):
    checkout = tmp_path / "checkout"
    library = built_checkout(checkout)
    for command in readme_commands("## Using it from Python"):
        run(command + ["--no-index"] if "install" in command else command, cwd=checkout, env=environment())
    leftovers = sorted(path.name for path in (checkout / "python").iterdir())
    assert leftovers == ["emulon", "examples", "pyproject.toml", "setup.py", "tests"], leftovers
    # What `make test-python` runs once its build is done.
    suite = run(
        ["make", "--no-print-directory", "python-suite", f"PYTHON_LIBRARY={library}"],
        cwd=checkout,
        env=environment(**{WALKING_THROUGH: "1"}),
    )
    assert " passed" in suite and " failed" not in suite, suite[-3000:]


def test_the_readme_quick_start_runs_as_written(tmp_path):
    readme = (REPO / "README.md").read_text()
    code = re.search(r"### Quick start in Python\n\n```python\n(.*?)```", readme, re.S).group(1)
    output = run([sys.executable, "-c", code], cwd=tmp_path, env=environment(PYTHONPATH=str(PACKAGE_SOURCE)))
    lines = output.splitlines()
    assert lines[0].startswith("['ZT9B', 'ZT9A'")
    assert lines[1] == "-1.00 V to 1.00 V, trigger at sample 500"
    assert len(lines) == 5 and all(re.fullmatch(r"\d+ samples from \d+\.\d{3} s", line) for line in lines[2:])


def test_the_package_carries_the_driver_version():
    assert emulon.__version__ == PROJECT_VERSION


def test_the_package_s_namespace_holds_its_api_and_its_modules_alone():
    strays = {
        name
        for name, value in vars(emulon).items()
        if not name.startswith("__") and name not in emulon.__all__ and not isinstance(value, types.ModuleType)
    }
    assert strays == set()
