"""pytest plugin: an `emulon_unit` fixture, configured by `@pytest.mark.emulon(model=..., scenario=..., seed=...)`,
and the option --emulon-explore (see emulon.explore).

Installed with the package it is found through its entry point; in a tree, list it in
`pytest_plugins = ["emulon.pytest_plugin"]`.
"""
from __future__ import annotations

import os
from typing import Any, Dict, Iterator

import pytest

import emulon
from emulon import explore

MARKER = "emulon"
#: The marker's keywords and their values when it is absent.
MARKER_DEFAULTS: Dict[str, Any] = {"model": 0, "scenario": None, "seed": None}


def pytest_addoption(parser: pytest.Parser) -> None:
    explore.add_pytest_options(parser)


def pytest_configure(config: pytest.Config) -> None:
    if config.getoption("emulon_explore"):
        config.pluginmanager.register(explore.ExploreEachTest(config), "emulon-explore")
    config.addinivalue_line(
        "markers",
        f"{MARKER}(model=..., scenario=..., seed=...): the unit that the emulon_unit fixture opens "
        "(model name or index, scenario file or dict, noise seed)",
    )


def _options(request: pytest.FixtureRequest) -> Dict[str, Any]:
    options = dict(MARKER_DEFAULTS)
    marker = request.node.get_closest_marker(MARKER)
    if marker is None:
        return options
    if len(marker.args) > 1:
        raise pytest.UsageError(f"@pytest.mark.{MARKER} takes at most the model as positional argument")
    if marker.args:
        options["model"] = marker.args[0]
    unknown = set(marker.kwargs) - set(MARKER_DEFAULTS)
    if unknown:
        raise pytest.UsageError(
            f"@pytest.mark.{MARKER}: unknown keyword(s) {', '.join(sorted(unknown))}; "
            f"it takes {', '.join(MARKER_DEFAULTS)}"
        )
    options.update(marker.kwargs)
    # A scenario file is found beside the test that names it.
    scenario = options["scenario"]
    if isinstance(scenario, (str, os.PathLike)) and not os.path.isabs(scenario):
        options["scenario"] = os.path.join(os.path.dirname(str(request.node.path)), scenario)
    return options


@pytest.fixture
def emulon_unit(request: pytest.FixtureRequest) -> Iterator[emulon.Unit]:
    """An open unit of the marked model (the first model without a marker), closed after the test."""
    options = _options(request)
    with emulon.open(options["model"], scenario=options["scenario"], seed=options["seed"]) as unit:
        yield unit
