"""The pytest plugin, as users' own test files use it."""
import pytest

USERS_TESTS = """
import pytest

opened = []

def test_default(emulon_unit):
    opened.append(emulon_unit)
    assert emulon_unit.model == "ZT9B"

@pytest.mark.emulon(model="ZT3A")
def test_keyword(emulon_unit):
    assert emulon_unit.model == "ZT3A"

@pytest.mark.emulon("ZT1B")
def test_positional(emulon_unit):
    assert emulon_unit.model == "ZT1B"
    assert opened[0].closed

@pytest.mark.emulon(model="ZT9B", sead=3)
def test_misspelt(emulon_unit):
    pass
"""


def test_the_fixture_opens_the_marked_model_and_closes_it(pytester):
    pytester.makepyfile(test_users=USERS_TESTS)
    result = pytester.runpytest("-p", "emulon.pytest_plugin")
    result.assert_outcomes(passed=3, errors=1)
    result.stdout.fnmatch_lines(["*unknown keyword(s) sead*"])


def test_the_marker_opens_with_a_scenario_beside_the_test_and_a_seed(pytester):
    pytester.makefile(
        ".json",
        scenario='{"version": 1, "models": {"ZT1A": {"channels": {"A": {"wave": "square", "frequency": 0}}}}}',
    )
    pytester.makepyfile(
        test_users="""
import pytest

@pytest.mark.emulon(model="ZT1A", scenario="scenario.json", seed=7)
def test_signal(emulon_unit):
    emulon_unit.channel("A", range="2V")
    assert emulon_unit.block(100, 3).volts["A"].min() > 0.99
"""
    )
    result = pytester.runpytest("-p", "emulon.pytest_plugin", "--rootdir", str(pytester.path))
    result.assert_outcomes(passed=1)
