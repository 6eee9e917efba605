"""The codes of the C interface as IntEnums that also accept their names ("2V", "dc", "ramp-up").

Each enum mirrors one group of constants of Emulon.h; ``header_name`` gives the C name of a member, so a
test can hold the two side by side.
"""
from __future__ import annotations

import re
from enum import IntEnum
from typing import Dict, Iterable, Tuple, Type, TypeVar, Union

E = TypeVar("E", bound="NamedIntEnum")

#: Header prefixes that are not EMULON_ and the enum's name.
_HEADER_PREFIXES = {"Direction": "EMULON_", "TimeUnit": "EMULON_TIME_", "TriggerCode": "EMULON_TRIGGER_"}


def _normalised(name: str) -> str:
    # "ramp-up", "Ramp_Up" and "RAMPUP" name the same member.
    return re.sub(r"[\s_\-]", "", name).upper()


class NamedIntEnum(IntEnum):
    """An IntEnum that its constructor also finds by name, in any case and with or without separators."""

    @classmethod
    def _aliases(cls: Type[E]) -> Iterable[Tuple[str, E]]:
        return ((member.name, member) for member in cls)

    @classmethod
    def parse(cls: Type[E], value: Union[str, int, E]) -> E:
        """The member of that value or name."""
        return cls(value)  # type: ignore[arg-type]

    @classmethod
    def _missing_(cls, value: object) -> "NamedIntEnum":
        if isinstance(value, str):
            wanted = _normalised(value)
            for alias, member in cls._aliases():
                if _normalised(alias) == wanted:
                    return member
        choices = ", ".join(member.label for member in cls)
        raise ValueError(f"{value!r} is not a {cls.__name__}; choose one of {choices}")

    @property
    def label(self) -> str:
        """The name as users write it."""
        return self.name.lower().replace("_", "-")

    @property
    def header_name(self) -> str:
        kind = type(self).__name__
        return _HEADER_PREFIXES.get(kind, f"EMULON_{kind.upper()}_") + self.name

    def __str__(self) -> str:
        return self.label


class Channel(NamedIntEnum):
    A = 0
    B = 1
    C = 2
    D = 3

    @property
    def label(self) -> str:
        return self.name


class Range(NamedIntEnum):
    """Input ranges by index; a range of full scale F accepts -F to +F."""

    MV10 = 0
    MV20 = 1
    MV50 = 2
    MV100 = 3
    MV200 = 4
    MV500 = 5
    V1 = 6
    V2 = 7
    V5 = 8
    V10 = 9
    V20 = 10
    V50 = 11
    V100 = 12
    V200 = 13
    V400 = 14

    def _number_and_unit(self) -> Tuple[str, str]:
        """The parts of the name: MV50 is ("50", "MV")."""
        unit, number = re.fullmatch(r"(MV|V)(\d+)", self.name).groups()  # type: ignore[union-attr]
        return number, unit

    @property
    def full_scale(self) -> float:
        """Volts, read off the name: MV50 is 0.05 V."""
        number, unit = self._number_and_unit()
        return int(number) / (1000 if unit == "MV" else 1)

    @property
    def label(self) -> str:
        number, unit = self._number_and_unit()
        return number + ("mV" if unit == "MV" else "V")

    @property
    def header_name(self) -> str:
        return f"EMULON_RANGE_{self.label.upper()}"

    @classmethod
    def parse(cls, value: Union[str, int, float, "Range"]) -> "Range":
        """A member, its name or label ("2V"), or a bare number as a full scale in volts (2 for 2 V)."""
        if isinstance(value, cls):
            return value
        if isinstance(value, (int, float)) and not isinstance(value, bool):
            # A bare number is volts, as users write ranges; the codes are the members themselves.
            for member in cls:
                if member.full_scale == value:
                    return member
            choices = ", ".join(member.label for member in cls)
            raise ValueError(f"no range has a full scale of {value} V; choose one of {choices} (or a Range member)")
        return cls(value)  # type: ignore[arg-type]

    @classmethod
    def _aliases(cls) -> Iterable[Tuple[str, "Range"]]:
        for member in cls:
            yield member.name, member
            yield member.label, member


class Coupling(NamedIntEnum):
    AC = 0
    DC = 1


class Wave(NamedIntEnum):
    SINE = 0
    SQUARE = 1
    TRIANGLE = 2
    RAMP_UP = 3
    RAMP_DOWN = 4
    STORED_1 = 5
    STORED_2 = 6
    STORED_3 = 7
    STORED_4 = 8


    @property
    def label(self) -> str:
        """As scenario files and the tool spell it: "ramp-up", "stored1"."""
        return re.sub(r"-(\d)", r"\1", super().label)


class Direction(NamedIntEnum):
    RISING = 0
    FALLING = 1


class TimeUnit(NamedIntEnum):
    """Units of sample times; each code is a thousand times the one before, from femtoseconds."""

    FS = 0
    PS = 1
    NS = 2
    US = 3
    MS = 4
    S = 5

    @property
    def seconds(self) -> float:
        return 10.0 ** (3 * int(self) - 15)


class Ets(NamedIntEnum):
    OFF = 0
    FAST = 1
    SLOW = 2


class TriggerCode(NamedIntEnum):
    """Trigger sources that are not channel numbers."""

    EXTERNAL = 4
    NONE = 5


class Info(NamedIntEnum):
    DRIVER_VERSION = 0
    MODEL_NAME = 1


#: The letter by which the external trigger input is addressed, beside the channel letters.
EXTERNAL = "EXT"

#: Units that may be open at once (EMULON_MAX_UNITS).
MAX_UNITS = 22

#: The external trigger input has no channel settings: trigger levels on it are counts of this range.
EXTERNAL_TRIGGER_RANGE = Range.V20

#: A trigger delay runs from minus this to this percent of the block.
MAX_TRIGGER_DELAY = 100
#: The longest auto-trigger time, in milliseconds.
MAX_AUTO_TRIGGER_MS = 1000

#: Every enum that mirrors header constants, for the header check.
HEADER_ENUMS: Tuple[Type[NamedIntEnum], ...] = (Channel, Range, Wave, Direction, TimeUnit, Ets, TriggerCode, Info)


def header_constants() -> Dict[str, int]:
    """The C names and values that this module mirrors."""
    names = {member.header_name: int(member) for enum in HEADER_ENUMS for member in enum}
    names["EMULON_MAX_UNITS"] = MAX_UNITS
    names["EMULON_MAX_TRIGGER_DELAY"] = MAX_TRIGGER_DELAY
    names["EMULON_MAX_AUTO_TRIGGER_MS"] = MAX_AUTO_TRIGGER_MS
    return names
