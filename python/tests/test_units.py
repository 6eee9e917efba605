"""Opening units, their settings by name, and the errors that say why a setting was refused."""
import pytest

import emulon
from conftest import CATALOGUE_SIZE, PROJECT_VERSION
from emulon.enums import MAX_UNITS

MODELS = emulon.models()


def test_models_are_listed_in_catalogue_order_and_opened_by_name_or_index():
    assert len(MODELS) == CATALOGUE_SIZE and MODELS[0] == "ZT9B" and MODELS[-1] == "ZT1A"
    with emulon.open("zt3d") as by_name, emulon.open(11) as by_index:
        assert (by_name.model, by_index.model) == ("ZT3D", "ZT1A")
    assert emulon.driver_version() == ", ".join(PROJECT_VERSION.split("."))


@pytest.mark.parametrize("model", ["ZT0", CATALOGUE_SIZE, -1])
def test_an_unknown_model_is_refused_with_the_list(model):
    with pytest.raises(ValueError, match="ZT9B"):
        emulon.open(model)


@pytest.mark.parametrize(
    "call, parameter",
    [
        (lambda unit: emulon.open(None), "model"),
        (lambda unit: unit.trigger("A", level=0.1, delay=1.5), "delay"),
        (lambda unit: unit.trigger("A", level=0.1, auto_ms=1.5), "auto_ms"),
        (lambda unit: unit.timebase(1e3, 100), "timebase"),
        (lambda unit: unit.block(1e2, 5), "samples"),
        (lambda unit: unit.ets("slow", 1.5), "cycles"),
        (lambda unit: unit.stream(1.5), "interval_ms"),
        (lambda unit: unit.stream(1, samples=3e9), "samples"),
    ],
    ids=["open", "delay", "auto_ms", "timebase", "block", "ets", "interval_ms", "stream samples"],
)
def test_a_count_given_as_a_float_or_none_is_a_type_error_naming_the_parameter(zt9b, call, parameter):
    zt9b.channel("A", range="2V")
    with pytest.raises(TypeError, match=f"^{parameter}="):
        call(zt9b)


@pytest.mark.parametrize(
    "model, channels, ranges, external, timebases, oversample",
    [
        ("ZT9B", ("A", "B"), ("100mV", "20V"), True, 20, 16),
        ("ZT7QA", ("A", "B", "C", "D"), ("50mV", "100V"), False, 20, 16),
        ("ZT3A", ("A", "B"), ("50mV", "20V"), False, 17, 256),
        ("ZT1A", ("A",), ("100mV", "20V"), False, 17, 256),
    ],
)
def test_model_info_is_what_the_library_accepts(model, channels, ranges, external, timebases, oversample):
    info = emulon.model_info(model)
    assert info.channels == channels
    assert all((r[0].label, r[-1].label) == ranges for r in info.ranges.values())
    assert (info.external_trigger, info.timebases, info.max_oversample) == (external, timebases, oversample)
    assert (info.adc_min, info.adc_max) == (-32768, 32767)


def test_finding_what_a_model_offers_leaves_units_in_use_alone(zt9b):
    zt9b.channel("B", range="5V")
    zt9b.siggen("B", "square", frequency=0.0, amplitude=3.0)
    emulon.load()._info.clear()
    assert zt9b.info.memory == 4194304
    assert zt9b.block(100, 3).volts["B"].min() == pytest.approx(3.0, abs=0.05)
    # The unit that answered took the next handle only for a moment.
    with emulon.open("ZT9B") as second:
        assert second.handle == zt9b.handle + 1


@pytest.mark.parametrize(
    "call, reason, allowed",
    [
        (lambda u: u.channel("C", range="2V"), "channel C does not exist on ZT9B (2 channels)", "A, B"),
        (lambda u: u.channel("A", range="50mV"), "range 50mV is not available on channel A of ZT9B", "100mV, 200mV"),
        (lambda u: u.siggen("D", "sine"), "channel D does not exist on ZT9B", "A, B"),
        (lambda u: u.siggen("A", amplitude=0.0), "switched on all the same", None),
        (lambda u: u.trigger("C", level=0.1), "set the channel's range first", None),
        (lambda u: u.trigger("A", level=0.1, delay=-101), "delay -101 % is outside the block", "-100 to 100"),
        (lambda u: u.trigger("A", level=0.1, auto_ms=1001), "auto-trigger time 1001 ms", "0 to 1000"),
        (lambda u: u.timebase(20, 1000), "timebase 20 is outside 0..19 for ZT9B", "0 to 19"),
        (lambda u: u.timebase(3, 1000, oversample=17), "oversample 17 is outside 0..16", None),
        (lambda u: u.timebase(3, 0), "the sample count must be positive", None),
        (lambda u: u.timebase(3, 4194305), "do not fit the memory of ZT9B with 1 channel enabled", "at most 4194304"),
        (lambda u: u.timebase(3, 262145, oversample=16), "and oversample 16", "at most 262144"),
    ],
)
def test_refusals_name_the_call_the_reason_and_what_the_model_allows(zt9b, call, reason, allowed):
    zt9b.channel("A", range="2V")
    with pytest.raises(emulon.EmulonError) as raised:
        call(zt9b)
    error = raised.value
    assert reason in str(error)
    assert (allowed or "") in (error.allowed or "")
    if error.function is not None:
        assert str(error).startswith(f"{error.function}(handle={zt9b.handle}, ")


def test_a_timebase_refused_for_the_channel_count_names_the_fastest_allowed():
    with emulon.open("ZT7QA") as unit:
        for letter in "ABC":
            unit.channel(letter, range="1V")
        with pytest.raises(emulon.EmulonError) as raised:
            unit.timebase(1, 100)
        assert raised.value.reason == "timebase 1 is not allowed with 3 channels enabled on ZT7QA"
        assert raised.value.allowed == "timebase 2 or slower"


@pytest.mark.parametrize(
    "model, call, reason",
    [
        ("ZT7QA", lambda u: u.trigger("EXT", level=1.0), "ZT7QA has no external trigger input"),
        ("ZT1B", lambda u: u.siggen("EXT", "square"), "ZT1B has no external trigger input"),
        ("ZT7DA", lambda u: u.trigger("A", level=-2.5), "trigger level -2.5 V lies outside the ±2V range of A"),
    ],
)
def test_sources_the_model_lacks_are_named(model, call, reason):
    with emulon.open(model) as unit:
        unit.channel("A", range="2V")
        with pytest.raises(emulon.EmulonError, match=reason):
            call(unit)


def test_a_refused_setting_leaves_the_earlier_one_in_force(zt9b):
    zt9b.channel("A", range="1V")
    zt9b.siggen("A", "square", frequency=0.0, amplitude=0.5)
    with pytest.raises(emulon.EmulonError):
        zt9b.channel("A", range="10mV")
    assert zt9b.block(100, 3).volts["A"].max() == pytest.approx(0.5, abs=0.01)


def test_a_closed_unit_refuses_every_call_and_its_handle_is_free_again():
    unit = emulon.open("ZT9B")
    handle = unit.handle
    unit.close()
    unit.close()
    with pytest.raises(emulon.EmulonError, match="closed"):
        unit.channel("A", range="2V")
    # A closed handle is given to the next unit; the old object must not reach that unit.
    with emulon.open("ZT1A") as other:
        assert other.handle == handle
        with pytest.raises(emulon.EmulonError, match="closed"):
            unit.siggen("A")


def test_close_all_closes_every_open_unit_and_the_library_refuses_more_than_the_limit():
    units = [emulon.open("ZT1A") for _ in range(MAX_UNITS)]
    with pytest.raises(emulon.EmulonError, match=f"all {MAX_UNITS} units are open"):
        emulon.open("ZT1A")
    assert emulon.close_all() == MAX_UNITS
    assert all(unit.closed for unit in units)
    assert emulon.open("ZT1A").handle == 1


def test_ets_gives_its_interval_and_divides_the_timebase(zt9b):
    zt9b.channel("A", range="2V")
    assert zt9b.block(100, 0).interval == pytest.approx(1e-9)
    assert zt9b.ets("fast", 20) == pytest.approx(5e-11)
    assert zt9b.timebase(0, 1000).interval == pytest.approx(5e-11)
    assert zt9b.block(100, 0).interval == pytest.approx(5e-11)
    with pytest.raises(emulon.EmulonError, match="21 ETS cycles were refused by ZT9B; ETS is off"):
        zt9b.ets("slow", 21)
    assert zt9b.timebase(0, 1000).interval == pytest.approx(1e-9)
    assert zt9b.block(100, 0).interval == pytest.approx(1e-9)
