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


@pytest.mark.parametrize("options", ['scenario={"version": 1}', "seed=1234"])
def test_scenario_and_seed_say_plainly_that_they_are_not_there_yet(pytester, options):
    pytester.makepyfile(
        test_users=f"""
import pytest

@pytest.mark.emulon(model="ZT9B", {options})
def test_reproducible(emulon_unit):
    pass
"""
    )
    result = pytester.runpytest("-p", "emulon.pytest_plugin")
    result.assert_outcomes(errors=1)
    result.stdout.fnmatch_lines(["*NotImplementedError: scenario= and seed= need a driver*"])
