"""The scenario and the noise seed of a unit being opened, which the driver reads from its environment.

The driver reads EMULON_SCENARIO and EMULON_SEED at every open; the wrapper sets them for the one open
that asks for them and puts back what was there before, under the library lock, so no other open (or
thread) sees them. A scenario given as a dict is written to a temporary file for that open: its
recordings are found relative to the caller's current folder, and the library's reasons name it as
given, not by the file that is gone once the open is over.
"""
from __future__ import annotations

import json
import math
import os
import tempfile
from contextlib import contextmanager
from typing import Any, Dict, Iterator, List, Mapping, Optional, Tuple, Union

from .errors import EmulonError

SCENARIO_VARIABLE = "EMULON_SCENARIO"
SEED_VARIABLE = "EMULON_SEED"
#: Seeds are unsigned 64-bit numbers.
LARGEST_SEED = 2**64 - 1

ScenarioSource = Union[str, "os.PathLike[str]", Mapping[str, Any]]
#: How a reason names a scenario given as a dict, in place of the temporary file it was written to.
GIVEN_AS_DICT = "(given as a dict)"


def _non_finite_at(document: Any) -> Optional[Tuple[str, float]]:
    """The first NaN or infinity in a scenario given as a dict, and where: "models.ZT9B.channels.A.frequency"."""
    pending: List[Tuple[str, Any]] = [("", document)]
    while pending:
        path, value = pending.pop()
        if isinstance(value, float) and not math.isfinite(value):
            return path, value
        if isinstance(value, Mapping):
            pending.extend((f"{path}.{key}" if path else str(key), item) for key, item in reversed(value.items()))
        elif isinstance(value, (list, tuple)):
            pending.extend((f"{path}[{index}]", item) for index, item in reversed(list(enumerate(value))))
    return None


def _input_resolved(signal: Any) -> Any:
    name = signal.get("file") if isinstance(signal, Mapping) else None
    if not isinstance(name, str) or not name or os.path.isabs(name):
        return signal
    return {**signal, "file": os.path.abspath(name)}


def _recordings_resolved(scenario: Mapping[str, Any]) -> Mapping[str, Any]:
    """The dict with each recording's relative file name made absolute against the current folder, as a
    scenario file's are against its own; anything not shaped as a scenario is left for the library to refuse."""
    models = scenario.get("models")
    if not isinstance(models, Mapping):
        return scenario
    resolved: Dict[str, Any] = {}
    for model, entry in models.items():
        channels = entry.get("channels") if isinstance(entry, Mapping) else None
        if isinstance(channels, Mapping):
            entry = {**entry, "channels": {name: _input_resolved(signal) for name, signal in channels.items()}}
        resolved[model] = entry
    return {**scenario, "models": resolved}


def _scenario_text(scenario: Mapping[str, Any]) -> str:
    """The dict as JSON, or an error that says why it cannot be."""
    try:
        return json.dumps(_recordings_resolved(scenario), allow_nan=False)
    except ValueError as error:
        found = _non_finite_at(scenario)
        if found is None:
            raise ValueError(f"scenario: cannot be written as JSON: {error}") from None
        raise ValueError(f"scenario: {found[0]} is {found[1]}, and JSON has no NaN or infinity") from None
    except TypeError as error:
        raise TypeError(f"scenario: cannot be written as JSON: {error}") from None


def _seed_text(seed: int) -> str:
    if isinstance(seed, bool) or not isinstance(seed, int) or not 0 <= seed <= LARGEST_SEED:
        raise ValueError(f"seed={seed!r}: a seed is a whole number from 0 to {LARGEST_SEED}")
    return str(seed)


def as_given(error: EmulonError, written: Optional[str]) -> EmulonError:
    """The error of an open, with the temporary file of a scenario given as a dict named as given."""
    if written is None or error.reason is None:
        return error
    reason = error.reason.replace(f'"{written}"', GIVEN_AS_DICT).replace(written, GIVEN_AS_DICT)
    return type(error)(
        error.message, function=error.function, arguments=error.arguments, reason=reason, allowed=error.allowed
    )


@contextmanager
def open_environment(scenario: Optional[ScenarioSource], seed: Optional[int]) -> Iterator[Optional[str]]:
    """Sets the variables for the open made inside; a scenario given as a dict goes to a file of its own,
    whose name it yields (None for none)."""
    values: Dict[str, str] = {}
    written: Optional[str] = None
    if seed is not None:
        values[SEED_VARIABLE] = _seed_text(seed)
    if isinstance(scenario, Mapping):
        # Converted before the file is made, so that a refusal leaves none behind.
        text = _scenario_text(scenario)
        descriptor, written = tempfile.mkstemp(prefix="emulon-scenario-", suffix=".json")
        with os.fdopen(descriptor, "w", encoding="utf-8") as file:
            file.write(text)
        values[SCENARIO_VARIABLE] = written
    elif scenario is not None:
        values[SCENARIO_VARIABLE] = os.path.abspath(os.fspath(scenario))
    saved = {name: os.environ.get(name) for name in values}
    try:
        os.environ.update(values)
        yield written
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        if written is not None:
            os.unlink(written)
