"""The signals a scenario gives a unit's channels at its open.

They choose a block's default timebase as the wrapper's own siggen calls do, so the wrapper reads them
from the scenario the library was given: the scenario= of the open, else the EMULON_SCENARIO variable.
A scenario the library refused fails the open, so anything unreadable here simply gives no signals.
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


def _document(scenario: Optional[ScenarioSource]) -> Any:
    source = scenario if scenario is not None else os.environ.get(SCENARIO_VARIABLE) or None
    if source is None or isinstance(source, Mapping):
        return source
    try:
        with open(os.fspath(source), "rb") as file:
            return json.loads(file.read(LARGEST_FILE))
    except (OSError, ValueError):
        return None


def scenario_signals(scenario: Optional[ScenarioSource], model: str) -> Dict[str, ScenarioSignal]:
    """The signals of the channels (not the external input) that the scenario's entry of model gives."""
    document = _document(scenario)
    models = document.get("models") if isinstance(document, Mapping) else None
    if not isinstance(models, Mapping):
        return {}
    entry = models.get(model) if model in models else models.get(ANY_MODEL)
    channels = entry.get("channels") if isinstance(entry, Mapping) else None
    if not isinstance(channels, Mapping):
        return {}
    letters = {channel.label for channel in Channel}
    signals: Dict[str, ScenarioSignal] = {}
    for letter, signal in channels.items():
        if letter not in letters or not isinstance(signal, Mapping):
            continue
        frequency = signal.get("frequency", DEFAULT_FREQUENCY)
        if isinstance(frequency, (int, float)) and not isinstance(frequency, bool):
            signals[letter] = ScenarioSignal(float(frequency), signal.get("locked") is True)
    return signals
