import pytest

from emulon import Channel, Coupling, Direction, Range, TimeUnit, Wave


@pytest.mark.parametrize(
    "enum, given, expected",
    [
        (Range, "2V", Range.V2),
        (Range, "100mV", Range.MV100),
        (Range, "100 MV", Range.MV100),
        (Range, "v400", Range.V400),
        (Range, 2, Range.V2),
        (Range, Range.V2, Range.V2),
        (Range, 2.0, Range.V2),
        (Range, 0.05, Range.MV50),
        (Coupling, "dc", Coupling.DC),
        (Coupling, "AC", Coupling.AC),
        (Wave, "ramp-up", Wave.RAMP_UP),
        (Wave, "Ramp_Down", Wave.RAMP_DOWN),
        (Wave, "stored3", Wave.STORED_3),
        (Direction, "falling", Direction.FALLING),
        (Channel, "b", Channel.B),
        (TimeUnit, "us", TimeUnit.US),
    ],
)
def test_members_are_found_by_name_or_value(enum, given, expected):
    assert enum.parse(given) is expected


@pytest.mark.parametrize(
    "enum, given, listed",
    [
        (Range, "3V", "2V, 5V"),
        (Range, 15, "10mV, 20mV"),
        (Range, 7, "5V, 10V"),  # a bare number is volts, not the code of 2 V
        (Range, 3.0, "2V, 5V"),
        (Wave, "noise", "ramp-down, stored1, stored2"),
        (Channel, "E", "A, B"),
        (Coupling, "", "ac, dc"),
    ],
)
def test_unknown_names_list_the_choices_as_users_write_them(enum, given, listed):
    with pytest.raises(ValueError, match="choose one of") as refused:
        enum.parse(given)
    assert listed in str(refused.value)


def test_range_full_scale_and_label_come_from_the_name():
    assert [(r.label, r.full_scale) for r in (Range.MV10, Range.MV500, Range.V1, Range.V400)] == [
        ("10mV", 0.01),
        ("500mV", 0.5),
        ("1V", 1.0),
        ("400V", 400.0),
    ]
    assert [unit.seconds for unit in (TimeUnit.FS, TimeUnit.NS, TimeUnit.S)] == [1e-15, 1e-9, 1.0]
