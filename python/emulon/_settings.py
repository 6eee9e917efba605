"""A unit's settings by name and in volts: channels, simulated signals, the trigger and ETS.

The wrapper keeps what it set, since the library cannot be asked: the ranges that convert counts to
volts and trigger levels to counts, the signals that choose a block's timebase, and the ETS cycles that
lengthen its wait.
"""
from __future__ import annotations

from dataclasses import dataclass
from typing import Dict, List, Optional, Set, Tuple, Union

from . import _explanations as explanations
from ._checks import whole
from ._scenario_facts import ScenarioFacts
from ._unit_core import UnitCore, UnitOwner
from .enums import EXTERNAL, EXTERNAL_TRIGGER_RANGE, Channel, Coupling, Direction, Ets, Range, TriggerCode, Wave
from .errors import EmulonError

ChannelName = Union[str, int, Channel]


@dataclass
class _ChannelState:
    enabled: bool
    range: Range
    coupling: Coupling


@dataclass
class _TriggerState:
    source: str
    delay: int


class UnitSettings(UnitCore):
    def __init__(self, driver: UnitOwner, handle: int, index: int, name: str) -> None:
        super().__init__(driver, handle, index, name)
        self._channels: Dict[Channel, _ChannelState] = {}
        self._trigger: Optional[_TriggerState] = None
        #: The frequency of each input's signal set through siggen, None while it is off.
        self._signals: Dict[str, Optional[float]] = {}
        #: The inputs whose signal the scenario locked: siggen calls change nothing there.
        self._locked: Set[str] = set()
        self._ets_cycles: Optional[int] = None
        #: How many times faster than real time the unit's scenario runs its time.
        self._clock = 1.0
        #: The library's answers about timebases, which hold while the channels and ETS stay as they are.
        self._timebase_answers: Dict[Tuple[int, int, int], object] = {}

    def _take_scenario(self, facts: ScenarioFacts) -> None:
        """The signals that the unit's scenario gave its channels at the open, and its clock."""
        self._clock = facts.clock
        for letter, signal in facts.signals.items():
            self._signals[letter] = signal.frequency
            if signal.locked:
                self._locked.add(letter)

    def _source_number(self, channel: ChannelName) -> Tuple[str, int]:
        """The letter and the signal-source number of a channel, or of "EXT", the external input."""
        if isinstance(channel, str) and channel.upper() == EXTERNAL:
            # The external input's source comes after the channels' sources.
            return EXTERNAL, len(self.info.channels)
        letter = Channel.parse(channel)
        return letter.label, int(letter)

    def channel(
        self,
        channel: ChannelName,
        range: Union[str, int, float, Range],
        coupling: Union[str, int, Coupling] = Coupling.DC,
        enabled: bool = True,
    ) -> None:
        """Enables (or disables) a channel and sets its range and coupling: `unit.channel("A", range="2V")`."""
        letter, chosen, coupled = Channel.parse(channel), Range.parse(range), Coupling.parse(coupling)
        with self._lock:
            self._call(
                "EmulonSetChannel",
                letter,
                int(bool(enabled)),
                coupled,
                chosen,
                explain=lambda: explanations.range_reason(self, letter.label, chosen.label),
            )
            self._channels[letter] = _ChannelState(bool(enabled), chosen, coupled)
            self._timebase_answers.clear()

    def siggen(
        self,
        channel: ChannelName,
        wave: Union[str, int, Wave] = Wave.SINE,
        frequency: float = 1e3,
        amplitude: float = 1.0,
        offset: float = 0.0,
        *,
        on: bool = True,
    ) -> None:
        """Gives a channel's (or "EXT"'s) simulated signal its waveform, or switches it off with on=False."""
        shape = Wave.parse(wave)
        with self._lock:
            letter, number = self._source_number(channel)
            self._call(
                "EmulonSetSiggen",
                int(bool(on)),
                number,
                frequency,
                amplitude,
                offset,
                shape,
                explain=lambda: explanations.siggen_reason(self, letter, on),
            )
            if letter not in self._locked:
                self._signals[letter] = float(frequency) if on else None

    def trigger(
        self,
        source: Optional[ChannelName],
        level: float = 0.0,
        direction: Union[str, int, Direction] = Direction.RISING,
        delay: int = 0,
        auto_ms: int = 0,
    ) -> None:
        """Triggers block captures on a channel (or "EXT"), or not at all with None.

        The level is in volts, converted to counts on the range the channel has now; the delay is in
        percent of the block (negative: the trigger lies inside it); auto_ms starts a capture anyway
        after that many milliseconds without a trigger (0: wait for the trigger).
        """
        delay, auto_ms = whole("delay", delay), whole("auto_ms", auto_ms)
        with self._lock:
            if source is None or (isinstance(source, str) and source.upper() == TriggerCode.NONE.name):
                self._call("EmulonSetTrigger", TriggerCode.NONE, 0, 0, 0, 0)
                self._trigger = None
                return
            heading = Direction.parse(direction)
            if isinstance(source, str) and source.upper() == EXTERNAL:
                letter, code, scale = EXTERNAL, int(TriggerCode.EXTERNAL), EXTERNAL_TRIGGER_RANGE
            else:
                channel = Channel.parse(source)
                state = self._channels.get(channel)
                if state is None:
                    raise EmulonError(
                        f"trigger on {channel.label}: set the channel's range first (unit.channel), "
                        "since the level is converted to counts on it"
                    )
                letter, code, scale = channel.label, int(channel), state.range
            threshold = self._level_counts(level, scale, letter)
            self._call(
                "EmulonSetTrigger",
                code,
                threshold,
                heading,
                delay,
                auto_ms,
                explain=lambda: explanations.trigger_reason(self, letter, delay, auto_ms),
            )
            self._trigger = _TriggerState(letter, int(delay))

    def _level_counts(self, level: float, scale: Range, letter: str) -> int:
        if not abs(level) <= scale.full_scale:
            raise EmulonError(f"trigger level {level} V lies outside the ±{scale.label} range of {letter}")
        low, high = self.adc_limits
        return int(min(max(round(level * (high + 1) / scale.full_scale), low), high))

    def ets(self, mode: Union[str, int, Ets] = Ets.OFF, cycles: int = 0) -> Optional[float]:
        """Switches equivalent-time sampling on with that many cycles, or off; gives the ETS interval in seconds."""
        chosen, cycles = Ets.parse(mode), whole("cycles", cycles)
        with self._lock:
            self._ets_cycles = None
            self._timebase_answers.clear()
            result = self._raw_unless_unplugged("EmulonSetEts", chosen, 0, cycles)
            if chosen == Ets.OFF:
                return None
            if result == 0:
                raise self._library.refused("EmulonSetEts", self.handle, chosen, 0, cycles).explained(
                    f"{cycles} ETS cycles were refused by {self.model}; ETS is off"
                )
            self._ets_cycles = int(cycles)
            # The library counts the ETS interval in units of 1e-16 s.
            return result * 1e-16

    def _volts_per_count(self, chosen: Range) -> float:
        return chosen.full_scale / (self.adc_limits[1] + 1)

    def _enabled(self) -> List[Tuple[Channel, Range]]:
        return [(channel, state.range) for channel, state in sorted(self._channels.items()) if state.enabled]
