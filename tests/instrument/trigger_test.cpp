/*
 * Checks which trigger and equivalent-time sampling (ETS) settings a unit accepts, and what a call
 * leaves behind when it is refused. The tests bring a unit to a known state, take a UnitSnapshot,
 * make the call and compare with either the old snapshot or a copy edited by hand, so a stray
 * change elsewhere in the snapshot shows too. Trigger tests also look at the signal sources, since
 * an accepted trigger call writes its settings to each of them and marks at most one. The two
 * export tests repeat a few cases through handles.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "Emulon.h"
#include "instrument/emulon_object.h"
#include "support/unit_fixture.h"
#include "support/unit_snapshot.h"

namespace emulon {
namespace {

// The unit fixtures and snapshots of the support library.
using namespace testing;

// Which source carries each setting after a trigger call; -1: none marked.
void expectSources(EmulonObject& unit, int32_t marked, int32_t autoTriggerMs, bool rising, int16_t delay) {
    // The timing settings must be the same in every source, marked or not; just the mark tells the
    // sources apart. With -1 no index can match, so a leftover mark fails.
    for (int32_t s = 0; s < unit.sourceCount(); ++s) {
        const SignalGenerator& source = *unit.signalSource(s);
        SCOPED_TRACE(::testing::Message() << "source " << s);
        EXPECT_EQ(source.isTriggerSource(), s == marked);
        EXPECT_EQ(source.autoTriggerMs(), autoTriggerMs);
        EXPECT_EQ(source.rising(), rising);
        EXPECT_EQ(source.triggerDelay(), delay);
        EXPECT_FALSE(source.armed());
    }
}

// The shape of each model as the data sheets give it.
struct ModelShape {
    const char* model;
    int32_t channels;
    bool external;
};

// Codes 0 to channels - 1 name channels. Code 4 needs the external input, so the four-channel
// models accept 0 to 3 and refuse 4.
const ModelShape kShapes[] = {
    {"ZT9B", 2, true},   {"ZT9A", 2, true},   {"ZT7QA", 4, false}, {"ZT7QB", 4, false},
    {"ZT7DA", 2, false}, {"ZT7DB", 2, false}, {"ZT3A", 2, false},  {"ZT3B", 2, false},
    {"ZT3C", 2, false},  {"ZT3D", 2, false},  {"ZT1B", 1, false},  {"ZT1A", 1, false},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModelShape. Without it a failing row would be printed as raw bytes.
void PrintTo(const ModelShape& row, std::ostream* out) { *out << row.model; }

class TriggerSourceCodes : public ::testing::TestWithParam<ModelShape> {};

TEST_P(TriggerSourceCodes, AcceptChannelsExternalInputAndNone) {
    const ModelShape& shape = GetParam();
    EmulonObject unit(catalogueIndexOf(shape.model));
    for (int16_t code : {-32768, -1, 0, 1, 2, 3, 4, 5, 6, 7, 32767}) {
        SCOPED_TRACE(::testing::Message() << "code " << code);
        // Every round starts again from this accepted trigger. The code 5 branch below relies on
        // its numbers: threshold 100, direction 1, delay 10 and auto trigger 50 must survive.
        ASSERT_EQ(unit.setTrigger(0, 100, 1, 10, 50), 1);
        const UnitSnapshot before(unit);
        // ZT1A has one channel, so 0 is accepted and 1 to 4 are refused; ZT9B has two and the
        // external input, so 0, 1 and 4 pass while 2 and 3 do not. Code 5 passes on every model.
        const bool isChannel = code >= 0 && code < shape.channels;
        const bool accepted = isChannel || code == 5 || (code == 4 && shape.external);
        // All four values are valid and differ from the starting trigger, so a refusal can come
        // only from the code, and a partly stored call cannot go unnoticed.
        ASSERT_EQ(unit.setTrigger(code, -200, 0, -20, 500), accepted ? 1 : 0);
        if (!accepted) {
            expectUnchanged(unit, before);
        } else if (code == 5) {
            // The other arguments are neither checked nor stored.
            EXPECT_EQ(unit.settings().triggerSource, 5);
            EXPECT_EQ(unit.settings().triggerThreshold, 100);
            expectSources(unit, -1, 50, false, 10);
        } else {
            EXPECT_EQ(unit.settings().triggerSource, code);
            EXPECT_EQ(unit.settings().triggerThreshold, -200);
            // The external input's source follows the channels'.
            expectSources(unit, code == 4 ? shape.channels : code, 500, true, -20);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, TriggerSourceCodes, ::testing::ValuesIn(kShapes));

struct TriggerArguments {
    int16_t threshold;
    int16_t direction;
    int16_t delay;
    int16_t autoTriggerMs;
    bool accepted;
};

// Accepted rows sit on the edges: delay -100 and 100, auto trigger 0 and 1000, directions 0 and 1,
// and both ends of the int16_t range for the threshold, which has no limit of its own. Each
// refused row breaks exactly one limit, so no other check can hide a missing one.
const TriggerArguments kArgumentCases[] = {
    {-32768, 0, 0, 0, true},  {32767, 1, 0, 0, true},   {0, 0, -100, 0, true},    {0, 1, 100, 0, true},
    {0, 0, -101, 0, false},   {0, 0, 101, 0, false},    {0, 0, -32768, 0, false}, {0, 0, 32767, 0, false},
    {0, 0, 0, 1000, true},    {0, 1, -100, 1000, true}, {0, 0, 0, 1001, false},   {0, 0, 0, -1, false},
    {0, 0, 0, -32768, false}, {0, 0, 0, 32767, false},  {0, 2, 0, 0, false},      {0, -1, 0, 0, false},
    {0, 32767, 0, 0, false},
};

void PrintTo(const TriggerArguments& row, std::ostream* out) {
    *out << "threshold " << row.threshold << " direction " << row.direction << " delay " << row.delay << " auto "
         << row.autoTriggerMs;
}

class TriggerArgumentBounds : public ::testing::TestWithParam<TriggerArguments> {};

TEST_P(TriggerArgumentBounds, StoreAndSendOrChangeNothing) {
    const TriggerArguments& row = GetParam();
    // One channel and the external input, so both kinds of source go through the same argument
    // checks.
    for (int16_t code : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << "code " << code);
        EmulonObject unit(catalogueIndexOf("ZT9B"));
        // The channel and ETS settings are there to be preserved: a trigger call that touched them
        // would differ from the snapshot. Five cycles give 10000000 / 5 = 2000000 on this model.
        ASSERT_EQ(unit.setChannel(0, 1, 1, 8), 1);
        ASSERT_EQ(unit.setEts(1, 5), 2000000);
        ASSERT_EQ(unit.setTrigger(0, 77, 1, 33, 44), 1);
        const UnitSnapshot before(unit);
        ASSERT_EQ(unit.setTrigger(code, row.threshold, row.direction, row.delay, row.autoTriggerMs),
                  row.accepted ? 1 : 0);
        if (!row.accepted) {
            // Channel 0 stays the trigger source.
            expectUnchanged(unit, before);
            continue;
        }
        // Starting from the old snapshot means that whatever is not assigned below must have
        // stayed as it was.
        UnitSnapshot expected = before;
        expected.settings.triggerSource = code;
        expected.settings.triggerThreshold = row.threshold;
        expected.settings.triggerDirection = row.direction;
        expected.settings.triggerDelay = row.delay;
        expected.settings.autoTriggerMs = row.autoTriggerMs;
        for (std::size_t s = 0; s < expected.sources.size(); ++s) {
            // On this two-channel model the external input is source 2, behind channels 0 and 1,
            // although its trigger code is 4.
            expected.sources[s].isTriggerSource = static_cast<int32_t>(s) == (code == 4 ? 2 : code);
            expected.sources[s].autoTriggerMs = row.autoTriggerMs;
            // The direction turns around on its way to the source: 0 is stored as rising true, 1
            // as false.
            expected.sources[s].rising = row.direction == 0;
            expected.sources[s].triggerDelay = row.delay;
        }
        expectSameUnit(UnitSnapshot(unit), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TriggerArgumentBounds, ::testing::ValuesIn(kArgumentCases));

TEST(TriggerFailure, LeavesThePreviousSourceMarked) {
    EmulonObject unit(catalogueIndexOf("ZT7QA"));
    ASSERT_EQ(unit.setTrigger(2, 500, 0, 5, 100), 1);
    const UnitSnapshot before(unit);
    // Each call fails for a different reason: no external input on this model, delay 101,
    // direction 2, auto trigger 1001. They also name sources other than 2, so marking a source
    // before checking the arguments would move the mark and fail the test.
    EXPECT_EQ(unit.setTrigger(4, 0, 0, 0, 0), 0);
    EXPECT_EQ(unit.setTrigger(1, 0, 0, 101, 0), 0);
    EXPECT_EQ(unit.setTrigger(3, 0, 2, 0, 0), 0);
    EXPECT_EQ(unit.setTrigger(0, 0, 0, 0, 1001), 0);
    expectUnchanged(unit, before);
    EXPECT_EQ(unit.settings().triggerSource, 2);
    EXPECT_TRUE(unit.signalSource(2)->isTriggerSource());
}

TEST(TriggerNone, OnANewUnitIgnoresEveryOtherArgument) {
    for (const char* model : {"ZT9B", "ZT7QA", "ZT1A"}) {
        SCOPED_TRACE(model);
        EmulonObject unit(catalogueIndexOf(model));
        // Direction 7, delay 500 and auto trigger -1 would each be refused with a channel code;
        // code 5 must succeed before any of them is looked at.
        EXPECT_EQ(unit.setTrigger(5, -32768, 7, 500, -1), 1);
        // A new unit already has trigger source 5, so switching the trigger off leaves the
        // settings equal to the defaults, with the threshold not taking -32768.
        EXPECT_EQ(unit.settings(), UnitSettings{});
        // The zero start values go out to every source: direction 0 is rising.
        expectSources(unit, -1, 0, true, 0);
    }
}

TEST(TriggerNone, AfterAChannelKeepsItsSettingsInEverySource) {
    for (const char* model : {"ZT9B", "ZT7QA"}) {
        SCOPED_TRACE(model);
        EmulonObject unit(catalogueIndexOf(model));
        ASSERT_EQ(unit.setTrigger(1, 1000, 1, -40, 250), 1);
        expectSources(unit, 1, 250, false, -40);
        const UnitSnapshot triggered(unit);

        // The second round switches off a trigger that is already off and must end in the same
        // state.
        for (int16_t threshold : {0, 32767}) {
            EXPECT_EQ(unit.setTrigger(5, threshold, 0, 0, 0), 1);
            UnitSnapshot expected = triggered;
            expected.settings.triggerSource = 5;
            // Only the mark goes; delay -40, auto trigger 250 and the falling direction stay in
            // every source.
            for (auto& source : expected.sources) source.isTriggerSource = false;
            expectSameUnit(UnitSnapshot(unit), expected);
        }
        // A later channel trigger marks its source again.
        ASSERT_EQ(unit.setTrigger(0, 1, 0, 1, 1), 1);
        expectSources(unit, 0, 1, true, 1);
    }
}

TEST(EmulonSetTriggerExport, ReachesTheUnitOfTheHandle) {
    OpenedUnit external("ZT9A");
    OpenedUnit plain("ZT7DB");
    EXPECT_EQ(EmulonSetTrigger(plain.handle(), 4, 0, 0, 0, 0), 0);
    EXPECT_EQ(EmulonSetTrigger(external.handle(), 4, 300, 1, -50, 20), 1);
    EXPECT_EQ(external.object().settings().triggerSource, 4);
    expectSources(external.object(), 2, 20, false, -50);
    // Still the start value 5: neither the refused call on this unit nor the accepted one on the
    // other has reached it.
    EXPECT_EQ(plain.object().settings().triggerSource, 5);
    EXPECT_EQ(EmulonSetTrigger(plain.handle(), 1, 300, 0, 0, 0), 1);
    EXPECT_EQ(plain.object().settings().triggerSource, 1);

    // Code 5 is accepted whatever the other arguments are, so a 0 here can come only from the
    // handle.
    for (int16_t handle : {int16_t(0), int16_t(-1), int16_t(EMULON_MAX_UNITS + 1)}) {
        EXPECT_EQ(EmulonSetTrigger(handle, 5, 0, 0, 0, 0), 0) << "handle " << handle;
    }
}

struct EtsCase {
    const char* model;
    int16_t cycles;
    int32_t value;
};

// The value is a per-model number divided by the cycles, with the fraction dropped. For ZT9B, 1
// cycle gives 10000000, 20 give 500000 and 3 give 3333333.
const EtsCase kEtsCases[] = {
    {"ZT9B", 20, 500000},   {"ZT9A", 20, 500000},  {"ZT9B", 3, 3333333},  {"ZT9A", 3, 3333333},
    {"ZT3B", 50, 5000000},  {"ZT3D", 40, 1250000}, {"ZT1A", 25, 8000000}, {"ZT9B", 1, 10000000},
    {"ZT7QA", 20, 6250000}, {"ZT1B", 50, 2000000}, {"ZT3C", 7, 14285714},
};

void PrintTo(const EtsCase& row, std::ostream* out) { *out << row.model << " cycles " << row.cycles; }

class EtsValues : public ::testing::TestWithParam<EtsCase> {};

TEST_P(EtsValues, BothOnModesReturnTheIntervalAndStoreTheCycles) {
    const EtsCase& row = GetParam();
    for (int16_t mode : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        EmulonObject unit(catalogueIndexOf(row.model));
        // Gives the trigger settings values other than the defaults, so that an ETS call resetting
        // them would show in the comparison.
        ASSERT_EQ(unit.setTrigger(0, 9, 1, 9, 9), 1);
        UnitSnapshot expected(unit);
        EXPECT_EQ(unit.setEts(mode, row.cycles), row.value);
        expected.settings.etsMode = mode;
        expected.settings.etsCycles = row.cycles;
        expectSameUnit(UnitSnapshot(unit), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EtsValues, ::testing::ValuesIn(kEtsCases));

TEST(EtsModes, OutsideZeroToTwoChangeNothing) {
    EmulonObject unit(catalogueIndexOf("ZT9B"));
    ASSERT_EQ(unit.setEts(1, 20), 500000);
    const UnitSnapshot before(unit);
    for (int16_t mode : {-1, 3, 32767, -32768}) {
        // Three cycles are valid, so the mode alone causes the refusal. Unlike a bad cycle count,
        // a bad mode leaves ETS running with its 20 cycles.
        EXPECT_EQ(unit.setEts(mode, 3), 0) << "mode " << mode;
        expectUnchanged(unit, before);
    }
    EXPECT_EQ(unit.setEts(1, 3), 3333333);
    EXPECT_EQ(unit.settings().etsCycles, 3);
}

TEST(EtsModes, ZeroSwitchesOffAndKeepsTheCycles) {
    EmulonObject unit(catalogueIndexOf("ZT9B"));
    ASSERT_EQ(unit.setEts(2, 20), 500000);
    UnitSnapshot expected(unit);
    expected.settings.etsMode = 0;
    // Mode 0 does not check the count and does not store it: 7 would be valid but is ignored, and
    // -1 and 21 do no harm. From the second round on, ETS is already off.
    for (int16_t cycles : {20, 7, 0, -1, 21}) {
        EXPECT_EQ(unit.setEts(0, cycles), 0) << "cycles " << cycles;
        expectSameUnit(UnitSnapshot(unit), expected);
    }
}

// Counts outside 1 to maxEtsCycles switch ETS off, even when it was on, and
// keep the old count; 0 cycles would give no interval, so it is refused too.
TEST(EtsCycles, OutOfRangeSwitchesOffAndKeepsTheOldCount) {
    struct Case {
        const char* model;
        int16_t mode;
        int16_t cycles;
    };
    // 21, 41 and 26 are one above the largest counts that kEtsCases shows accepted for these
    // models: 20, 40 and 25.
    const Case cases[] = {
        {"ZT9B", 1, 21},     {"ZT9B", 2, 21},    {"ZT9B", 1, 0},  {"ZT9B", 1, -1},
        {"ZT9B", 2, -32768}, {"ZT9A", 1, 32767}, {"ZT3D", 1, 41}, {"ZT1A", 2, 26},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << row.model << " mode " << row.mode << " cycles " << row.cycles);
        EmulonObject unit(catalogueIndexOf(row.model));
        // The interval depends on the model, so any nonzero value will do as proof that ETS is on
        // before the bad call.
        ASSERT_NE(unit.setEts(1, 5), 0);
        UnitSnapshot expected(unit);
        expected.settings.etsMode = 0;
        EXPECT_EQ(unit.setEts(row.mode, row.cycles), 0);
        expectSameUnit(UnitSnapshot(unit), expected);
        // And again from off.
        EXPECT_EQ(unit.setEts(row.mode, row.cycles), 0);
        expectSameUnit(UnitSnapshot(unit), expected);
    }
}

TEST(EtsCycles, AModelWithoutEtsCannotSwitchItOn) {
    EmulonObject unit(catalogueIndexOf("ZT3A"));
    const UnitSnapshot before(unit);
    // Even counts that other models accept are refused here, and with ETS off from the start there
    // is nothing to switch off, so the whole unit stays the same.
    for (int16_t cycles : {0, 1, 20}) {
        EXPECT_EQ(unit.setEts(1, cycles), 0) << "cycles " << cycles;
        expectUnchanged(unit, before);
    }
}

TEST(EmulonSetEtsExport, IgnoresTheReservedArgument) {
    OpenedUnit unit("ZT9B");
    for (int16_t reserved : {0, 1, -1, 32767, -32768}) {
        SCOPED_TRACE(::testing::Message() << "reserved " << reserved);
        // The order matters: mode 2 with 3 cycles must be in place when mode 3 is refused without
        // effect, and then 21 cycles switch ETS off but leave the 3. Every round ends in that
        // state, and the next one has to switch ETS on again.
        EXPECT_EQ(EmulonSetEts(unit.handle(), 1, reserved, 20), 500000);
        EXPECT_EQ(EmulonSetEts(unit.handle(), 2, reserved, 3), 3333333);
        EXPECT_EQ(EmulonSetEts(unit.handle(), 3, reserved, 20), 0);
        EXPECT_EQ(unit.object().settings().etsMode, 2);
        EXPECT_EQ(EmulonSetEts(unit.handle(), 1, reserved, 21), 0);
        EXPECT_EQ(unit.object().settings().etsMode, 0);
        EXPECT_EQ(unit.object().settings().etsCycles, 3);
    }
    EXPECT_EQ(EmulonSetEts(0, 1, 0, 20), 0);
    EXPECT_EQ(EmulonSetEts(EMULON_MAX_UNITS + 1, 1, 0, 20), 0);
}

}  // namespace
}  // namespace emulon
