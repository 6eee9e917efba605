"""A loaded library: its model list, the units opened through it, and what each model offers."""
from __future__ import annotations

import ctypes
import weakref
from typing import Dict, List, Optional, Union

from ._checks import short, whole
from ._fork_safe import ForkSafeLock
from ._library import LOCK, Library
from ._loader import PathLike
from ._scenario_facts import scenario_facts
from .enums import MAX_UNITS, Info
from .errors import EmulonError
from .model_info import ModelInfo, probe
from .open_environment import ScenarioSource, as_given, open_environment
from .unit import Unit

#: Longest text the library hands out, terminator included.
TEXT_CAPACITY = 40


class Driver:
    def __init__(self, lib_path: Optional[PathLike] = None) -> None:
        self.library = Library(lib_path)
        self._units: "weakref.WeakSet[Unit]" = weakref.WeakSet()
        # Guards the set only: never held while a unit is closed, since a closing unit first waits
        # for its own lock, which a capture holds while it calls the library.
        self._units_lock = ForkSafeLock()
        self._info: Dict[int, ModelInfo] = {}
        self._models: Optional[List[str]] = None

    @property
    def path(self) -> str:
        return self.library.path

    def models(self) -> List[str]:
        """The names of the emulated models, in the order of their catalogue index."""
        if self._models is None:
            names: List[str] = []
            text = ctypes.create_string_buffer(TEXT_CAPACITY)
            while self.library.raw("EmulonGetEmulatedDevices", text, TEXT_CAPACITY, len(names)):
                names.append(text.value.decode("ascii", "replace"))
            self._models = names
        return list(self._models)

    def model_index(self, model: Union[str, int]) -> int:
        names = self.models()
        if isinstance(model, str):
            folded = [name.upper() for name in names]
            if model.upper() not in folded:
                raise ValueError(f"no model named {model!r}; the models are {', '.join(names)}")
            return folded.index(model.upper())
        if not isinstance(model, str) and not hasattr(model, "__index__"):
            raise TypeError(f"model={short(model)}: give a model's name or its catalogue index")
        index = whole("model", model)
        if not 0 <= index < len(names):
            listed = ", ".join(f"{number} {name}" for number, name in enumerate(names))
            raise ValueError(f"no model with index {index}; the models are {listed}")
        return index

    def driver_version(self) -> str:
        text = ctypes.create_string_buffer(TEXT_CAPACITY)
        self.library.raw("EmulonGetUnitInfo", 0, text, TEXT_CAPACITY, Info.DRIVER_VERSION)
        return text.value.decode("ascii", "replace")

    def model_info(self, model: Union[str, int]) -> ModelInfo:
        index = self.model_index(model)
        with LOCK:
            if index not in self._info:
                found = probe(self.library, index, self.models()[index])
                if found is None:
                    raise EmulonError(
                        f"cannot tell what {self.models()[index]} offers: no unit of it can be opened to ask "
                        f"(all {MAX_UNITS} units in use?)"
                    )
                self._info[index] = found
            return self._info[index]

    def open(
        self, model: Union[str, int] = 0, *, scenario: Optional[ScenarioSource] = None, seed: Optional[int] = None
    ) -> Unit:
        """Opens a unit of a model, by name or catalogue index; use it in a `with` block to close it always.

        scenario: a scenario file, or its content as a dict, that gives the unit's inputs their signals;
        seed: makes the noise, and so every capture, the same in every run.
        """
        index = self.model_index(model)
        with LOCK:
            with open_environment(scenario, seed) as written:
                try:
                    handle = self.library.call(
                        "EmulonOpenUnit", index, explain=lambda: (self._open_reason(scenario is not None), None)
                    )
                except EmulonError as error:
                    raise as_given(error, written) from None
            try:
                unit = Unit(self, handle, index, self.models()[index])
                unit._take_scenario(scenario_facts(scenario, unit.model))
            except BaseException:
                self.library.raw("EmulonCloseUnit", handle)
                raise
            with self._units_lock:
                self._units.add(unit)
            return unit

    def _open_reason(self, with_scenario: bool) -> Optional[str]:
        with self._units_lock:
            open_units = sum(not unit.closed for unit in self._units)
        if open_units >= MAX_UNITS:
            return f"all {MAX_UNITS} units are open"
        if self.library.last_reason is not None:
            return self.library.last_reason
        hint = self.library.no_reason_hint()
        if with_scenario:
            return f"the scenario was refused, or it marks the model unplugged ({hint or 'no reason was given'})"
        return hint

    def close_all(self) -> int:
        """Closes every unit opened through this library; gives how many were open."""
        with self._units_lock:
            units = [unit for unit in self._units if not unit.closed]
        for unit in units:
            unit.close()
        return len(units)
