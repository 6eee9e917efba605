"""What a scenario gives a unit at its open that the wrapper needs to know: its channels' signals and
its clock.

The signals choose a block's default timebase as the wrapper's own siggen calls do, and the clock how
long a block takes; the library cannot be asked for either, so the wrapper reads them from the scenario
the library was given: the scenario= of the open, else the EMULON_SCENARIO variable. A scenario the
library refused fails the open, so anything unreadable here simply gives what an open without one has.
"""
from __future__ import annotations

import json
import os
from typing import Any, Dict, Mapping, NamedTuple, Optional

from .enums import Channel
from .open_environment import SCENARIO_VARIABLE, ScenarioSource

#: The frequency of a scenario's signal that names none, as the library takes it.
DEFAULT_FREQUENCY = 1000.0
#: The entry of the models that have none of their own.
ANY_MODEL = "*"
#: The largest scenario file the library reads.
LARGEST_FILE = 16 << 20


class ScenarioSignal(NamedTuple):
    frequency: float
    #: The library ignores the unit's own siggen calls on the channel.
    locked: bool


class ScenarioFacts(NamedTuple):
    #: By channel letter.
    signals: Dict[str, ScenarioSignal]
    #: How many times faster than real time the unit's own time runs.
    clock: float


NO_SCENARIO = ScenarioFacts({}, 1.0)


def _document(scenario: Optional[ScenarioSource]) -> Any:
    source = scenario if scenario is not None else os.environ.get(SCENARIO_VARIABLE) or None
    if source is None or isinstance(source, Mapping):
        return source
    try:
        with open(os.fspath(source), "rb") as file:
            return json.loads(file.read(LARGEST_FILE))
    except (OSError, ValueError):
        return None


def scenario_facts(scenario: Optional[ScenarioSource], model: str) -> ScenarioFacts:
    """The signals of the channels (not the external input) and the clock that the scenario's entry of
    model gives."""
    document = _document(scenario)
    models = document.get("models") if isinstance(document, Mapping) else None
    if not isinstance(models, Mapping):
        return NO_SCENARIO
    entry = models.get(model) if model in models else models.get(ANY_MODEL)
    if not isinstance(entry, Mapping):
        return NO_SCENARIO
    clock = entry.get("clock", 1.0)
    channels = entry.get("channels")
    return ScenarioFacts(
        _signals(channels) if isinstance(channels, Mapping) else {},
        float(clock) if _is_number(clock) and clock > 0 else 1.0,
    )


def _is_number(value: Any) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _signals(channels: Mapping[str, Any]) -> Dict[str, ScenarioSignal]:
    letters = {channel.label for channel in Channel}
    signals: Dict[str, ScenarioSignal] = {}
    for letter, signal in channels.items():
        if letter not in letters or not isinstance(signal, Mapping):
            continue
        frequency = signal.get("frequency", DEFAULT_FREQUENCY)
        if _is_number(frequency):
            signals[letter] = ScenarioSignal(float(frequency), signal.get("locked") is True)
    return signals
