/*
 * Checks channel settings and the two conversions that depend on them, volts to API counts and
 * back. setChannel stores a range index, that index picks a full scale, and voltsToCounts and
 * countsToVolts then scale by it; the external input takes a fixed range instead. Tests of the
 * exported function go through a handle from OpenedUnit, while the others that need a unit build
 * an EmulonObject directly. Full scales and allowed ranges are written out here again, so a wrong
 * entry in the library's own tables shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "Emulon.h"
#include "instrument/emulon_object.h"
#include "instrument/range_table.h"
#include "support/unit_fixture.h"
#include "support/unit_snapshot.h"

namespace emulon {
namespace {

// The unit fixtures and snapshots of the support library.
using namespace testing;

// The full scales as the front panel labels them, written independently of the table.
const float kFullScales[15] = {0.01f, 0.02f, 0.05f, 0.1f,  0.2f,   0.5f,   1.0f,  2.0f,
                               5.0f,  10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 400.0f};

// One voltage put through one range of one model. count is the signed 16-bit API value, in which
// full scale corresponds to 32768 whatever the converter width; overflow says whether the
// channel's bit must be set.
struct VoltsCase {
    const char* model;
    int16_t range;
    float volts;
    int16_t count;
    bool overflow;
};

// The voltage is floored to a converter level, which is then multiplied by the converter step: 256
// for 8 bits, 16 for 12. On 1 V, 0.3 x 128 = 38.4 gives level 38 and count 9728, while 0.3 x 2048
// = 614.4 gives 614 and 9824. Flooring, not truncation, takes -0.001 V down to level -1 or -3,
// hence -256 or -48. The flag needs a voltage at or beyond full scale: -0.99999 V and -1 V both
// give -32768, but just the second is flagged.
const VoltsCase kVoltsCases[] = {
    // 8-bit converter, 1 V range.
    {"ZT9B", 6, 0.5f, 16384, false},
    {"ZT9B", 6, 0.3f, 9728, false},
    {"ZT9B", 6, -0.001f, -256, false},
    {"ZT9B", 6, 0.0f, 0, false},
    {"ZT9B", 6, 0.999f, 32512, false},
    {"ZT9B", 6, 1.0f, 32767, true},
    {"ZT9B", 6, -0.99999f, -32768, false},
    {"ZT9B", 6, -1.0f, -32768, true},
    // 12-bit converter, 1 V range.
    {"ZT7QA", 6, 0.5f, 16384, false},
    {"ZT7QA", 6, 0.3f, 9824, false},
    {"ZT7QA", 6, -0.001f, -48, false},
    {"ZT7QA", 6, 0.0f, 0, false},
    {"ZT7QA", 6, 0.999f, 32720, false},
    {"ZT7QA", 6, 1.0f, 32767, true},
    {"ZT7QA", 6, -0.99999f, -32768, false},
    {"ZT7QA", 6, -1.0f, -32768, true},
    // On 0.1 V, 2^-8 V gives q = 4.99999992 (8-bit) or 79.9999988 (12-bit) in
    // double: the floor is taken only after rounding to single precision.
    {"ZT9B", 3, 0.00390625f, 1280, false},
    {"ZT7QA", 3, 0.00390625f, 1280, false},
    {"ZT9B", 3, 0.05f, 16384, false},
    // Other ranges scale by their own full scale.
    {"ZT9B", 10, -5.0f, -8192, false},
    {"ZT7QA", 12, 99.0f, 32432, false},
    {"ZT7QA", 2, -0.05f, -32768, true},
    {"ZT9B", 6, std::numeric_limits<float>::infinity(), 32767, true},
    {"ZT9B", 6, -std::numeric_limits<float>::infinity(), -32768, true},
    // Not a number: count 0, no bit.
    {"ZT9B", 6, std::numeric_limits<float>::quiet_NaN(), 0, false},
    {"ZT7QA", 6, -std::numeric_limits<float>::quiet_NaN(), 0, false},
};

// GoogleTest finds this by argument-dependent lookup to print the parameter in failure messages,
// so it has to stay in the namespace of VoltsCase.
void PrintTo(const VoltsCase& row, std::ostream* out) {
    *out << row.model << " range " << row.range << " " << row.volts << " V";
}

class VoltsToCounts : public ::testing::TestWithParam<VoltsCase> {};

TEST_P(VoltsToCounts, QuantisesClipsAndFlags) {
    const VoltsCase& row = GetParam();
    EmulonObject unit(catalogueIndexOf(row.model));
    // Channel 1, so that the bit tested is not the lowest one.
    ASSERT_EQ(unit.setChannel(1, 1, 1, row.range), 1);
    int16_t count = 12345;
    int16_t overflow = 0;
    unit.voltsToCounts(1, &row.volts, &count, 1, &overflow);
    EXPECT_EQ(count, row.count);
    // An input flags the bit of its own number, so channel 1 sets 1 << 1 = 2.
    EXPECT_EQ(overflow, row.overflow ? 2 : 0);

    int16_t unflagged = 12345;
    unit.voltsToCounts(1, &row.volts, &unflagged, 1, nullptr);
    EXPECT_EQ(unflagged, row.count);
}

INSTANTIATE_TEST_SUITE_P(Table, VoltsToCounts, ::testing::ValuesIn(kVoltsCases));

TEST(VoltsToCountsArray, ConvertsExactlyTheFirstNInOrder) {
    EmulonObject unit(catalogueIndexOf("ZT9B"));
    ASSERT_EQ(unit.setChannel(0, 1, 1, 6), 1);
    const float volts[] = {0.5f, 0.3f, -0.001f, 0.999f, 1.0f, 0.25f};
    // Distinct starting values expose a missed or misplaced write. With n = 5 the sixth voltage,
    // which would convert to 8192, is not reached and its slot keeps 6.
    int16_t counts[] = {1, 2, 3, 4, 5, 6};
    int16_t overflow = 0;
    unit.voltsToCounts(0, volts, counts, 5, &overflow);
    EXPECT_EQ(std::vector<int16_t>(counts, counts + 6), (std::vector<int16_t>{16384, 9728, -256, 32512, 32767, 6}));
    EXPECT_EQ(overflow, 1);

    for (int32_t n : {0, -1}) {
        int16_t untouched[] = {7, 8};
        int16_t word = 0;
        unit.voltsToCounts(0, volts, untouched, n, &word);
        EXPECT_EQ(untouched[0], 7);
        EXPECT_EQ(word, 0);
    }
}

// Exactly +-F clips on every range of both converter widths; the value just
// inside does not.
TEST(VoltsToCountsClipping, AtExactlyFullScaleOnEveryAllowedRange) {
    for (const char* model : {"ZT9B", "ZT7QA", "ZT3A", "ZT1A"}) {
        EmulonObject unit(catalogueIndexOf(model));
        // Highest converter level: 127 for 8 bits, 2047 for 12. Times adcStep() it is the largest
        // count reachable without clipping, 32512 or 32752, whereas clipping gives 32767.
        const int32_t lastLevel = (1 << (unit.descriptor().adcBits - 1)) - 1;
        for (int16_t range = 0; range < 15; ++range) {
            // Ranges the model lacks are refused and skipped here; the SetChannelRanges tests pin
            // down which ones those are.
            if (unit.setChannel(0, 1, 0, range) != 1) continue;
            SCOPED_TRACE(::testing::Message() << model << " range " << range);
            const float f = kFullScales[range];
            // The first pair sits exactly on full scale, the second one float step inside it. The
            // negative value gives -32768 both times, so the overflow bit alone tells clipping
            // from the lowest level.
            const float volts[] = {f, -f, std::nextafter(f, 0.0f), std::nextafter(-f, 0.0f)};
            int16_t counts[4] = {};
            int16_t overflow = 0;
            unit.voltsToCounts(0, volts, counts, 2, &overflow);
            EXPECT_EQ(counts[0], 32767);
            EXPECT_EQ(counts[1], -32768);
            EXPECT_EQ(overflow, 1);

            // Bits are added to the word and not cleared, so it has to be zeroed before the pair
            // that must not clip.
            overflow = 0;
            unit.voltsToCounts(0, volts + 2, counts + 2, 2, &overflow);
            EXPECT_EQ(counts[2], lastLevel * unit.adcStep());
            EXPECT_EQ(counts[3], -(lastLevel + 1) * unit.adcStep());
            EXPECT_EQ(overflow, 0);

            int16_t unflagged[2] = {};
            unit.voltsToCounts(0, volts, unflagged, 2, nullptr);
            EXPECT_EQ(unflagged[0], 32767);
            EXPECT_EQ(unflagged[1], -32768);
        }
    }
}

TEST(VoltsToCountsOverflow, BitsAccumulateAcrossChannelsAndCalls) {
    EmulonObject unit(catalogueIndexOf("ZT7QA"));
    for (int16_t c = 0; c < 4; ++c) ASSERT_EQ(unit.setChannel(c, 1, 1, 6), 1);
    // The clipping value sits in the middle, so a flag taken from just the first or last sample
    // would be missed.
    const float clipped[] = {0.1f, 2.0f, 0.2f};
    const float inside[] = {0.1f, -0.2f};
    int16_t counts[3];
    int16_t overflow = 0;

    unit.voltsToCounts(0, clipped, counts, 3, &overflow);
    EXPECT_EQ(overflow, 0x1);
    unit.voltsToCounts(1, inside, counts, 2, &overflow);
    EXPECT_EQ(overflow, 0x1);
    unit.voltsToCounts(3, clipped, counts, 3, &overflow);
    EXPECT_EQ(overflow, 0x9);
    // Channel 0 converts without clipping this time, yet its bit stays set beside that of channel
    // 3: 0x1 | 0x8 = 0x9. A caller who wants the flags of one call has to zero the word first.
    unit.voltsToCounts(0, inside, counts, 2, &overflow);
    EXPECT_EQ(overflow, 0x9);
}

// "No trigger" and numbers that name no input: every count 0, the word untouched.
TEST(VoltsToCountsNoInput, ConvertsToZeroWithoutBits) {
    struct Case {
        const char* model;
        int32_t channel;
    };
    // ZT1B has one channel and no external input, so number 1 names nothing there, although it is
    // a valid channel on the larger models.
    const Case cases[] = {{"ZT9B", EMULON_TRIGGER_NONE},
                          {"ZT7QA", EMULON_TRIGGER_NONE},
                          {"ZT1B", EMULON_TRIGGER_NONE},
                          {"ZT1B", 1},
                          {"ZT9B", -1},
                          {"ZT7QA", 6},
                          {"ZT3A", 32767}};
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << row.model << " channel " << row.channel);
        EmulonObject unit(catalogueIndexOf(row.model));
        ASSERT_EQ(unit.setChannel(0, 1, 1, 6), 1);
        // On a real channel 1000 V would clip and set a bit; without an input it converts to 0 and
        // leaves the word at its starting value.
        const float volts[] = {0.5f, 1000.0f, -1000.0f, std::numeric_limits<float>::quiet_NaN()};
        int16_t counts[] = {9, 9, 9, 9};
        int16_t overflow = 0x40;
        unit.voltsToCounts(row.channel, volts, counts, 4, &overflow);
        EXPECT_EQ(std::vector<int16_t>(counts, counts + 4), std::vector<int16_t>(4, 0));
        EXPECT_EQ(overflow, 0x40);
        EXPECT_EQ(unit.countsToVolts(row.channel, 16384), 0.0f);
        EXPECT_EQ(unit.countsToVolts(row.channel, -32768), 0.0f);
    }
}

// The external input has no range of its own: its code converts on 20 V,
// whatever the channels are set to, and flags bit 4.
TEST(ExternalInputScaling, UsesTheFixedTwentyVoltScale) {
    EXPECT_EQ(EMULON_EXTERNAL_TRIGGER_RANGE, 10);
    for (const char* model : {"ZT9B", "ZT9A"}) {
        EmulonObject unit(catalogueIndexOf(model));
        // The channels sit on 0.1 V and 0.2 V, so a conversion that used a channel's scale would
        // miss the expected values, such as 16384 / 32768 x 20 V = 10 V.
        ASSERT_EQ(unit.setChannel(0, 1, 1, 3), 1);
        ASSERT_EQ(unit.setChannel(1, 1, 1, 4), 1);
        EXPECT_EQ(unit.countsToVolts(EMULON_TRIGGER_EXTERNAL, 16384), 10.0f);
        EXPECT_EQ(unit.countsToVolts(EMULON_TRIGGER_EXTERNAL, -32768), -20.0f);
        const float volts[] = {10.0f, -5.0f, 20.0f};
        int16_t counts[3] = {};
        int16_t overflow = 0;
        unit.voltsToCounts(EMULON_TRIGGER_EXTERNAL, volts, counts, 2, &overflow);
        EXPECT_EQ(counts[0], 16384);
        EXPECT_EQ(counts[1], -8192);
        EXPECT_EQ(overflow, 0);
        unit.voltsToCounts(EMULON_TRIGGER_EXTERNAL, volts + 2, counts + 2, 1, &overflow);
        EXPECT_EQ(counts[2], 32767);
        EXPECT_EQ(overflow, 0x10);
    }
}

TEST(CountsToVolts, ScalesByTheApiHalfScaleOnEveryRange) {
    EmulonObject unit(catalogueIndexOf("ZT7QA"));
    for (int16_t range = 2; range <= 12; ++range) {
        SCOPED_TRACE(::testing::Message() << "range " << range);
        // The channel is switched off, yet its range is stored and used for conversion. Indices 2
        // to 12 are the ones this model accepts.
        ASSERT_EQ(unit.setChannel(2, 0, 0, range), 1);
        const float f = kFullScales[range];
        EXPECT_EQ(unit.countsToVolts(2, -32768), -f);
        EXPECT_EQ(unit.countsToVolts(2, 16384), f / 2);
        EXPECT_EQ(unit.countsToVolts(2, 0), 0.0f);
        // One rounding, of the exact product.
        EXPECT_EQ(unit.countsToVolts(2, 32767), static_cast<float>(0.999969482421875 * static_cast<double>(f)));
        // The converter step is not undone: one API count is a fraction of a step.
        EXPECT_EQ(unit.countsToVolts(2, 1), f / 32768);
    }
}

// Before the first setChannel the range index is 0, which means 0.01 V, although ZT9B would refuse
// index 0 if it were set.
TEST(CountsToVolts, UnsetChannelReadsOnRangeIndexZero) {
    EmulonObject unit(catalogueIndexOf("ZT9B"));
    EXPECT_EQ(unit.countsToVolts(1, -32768), -0.01f);
}

TEST(RangeTable, HoldsTheFifteenFullScales) {
    ASSERT_EQ(kRangeCount, 15);
    for (int32_t r = 0; r < kRangeCount; ++r) EXPECT_EQ(kRangeTable[r], kFullScales[r]) << "range " << r;
}

// Allowed ranges by model family, written independently of the catalogue.
struct FamilyRanges {
    const char* model;
    int16_t lowest;
    int16_t highest;
};

// Both bounds are included. They agree with the range masks expected of the catalogue, where bit n
// allows range n: 0x7F8 is bits 3 to 10, 0x1FFC bits 2 to 12, and 0x7FC bits 2 to 10.
const FamilyRanges kFamilies[] = {
    {"ZT9B", 3, 10}, {"ZT9A", 3, 10}, {"ZT7QA", 2, 12}, {"ZT7QB", 2, 12}, {"ZT7DA", 2, 12}, {"ZT7DB", 2, 12},
    {"ZT3A", 2, 10}, {"ZT3B", 2, 10}, {"ZT3C", 2, 10},  {"ZT3D", 2, 10},  {"ZT1B", 3, 10},  {"ZT1A", 3, 10},
};

void PrintTo(const FamilyRanges& row, std::ostream* out) { *out << row.model; }

class SetChannelRanges : public ::testing::TestWithParam<FamilyRanges> {};

TEST_P(SetChannelRanges, AcceptsExactlyTheFamilyRangesOnEveryChannel) {
    const FamilyRanges& family = GetParam();
    EmulonObject unit(catalogueIndexOf(family.model));
    for (int16_t c = 0; c < unit.descriptor().channelCount; ++c) {
        // Runs one index past each end of the full-scale table, whose valid indices are 0 to 14.
        for (int16_t range = -1; range <= 15; ++range) {
            SCOPED_TRACE(::testing::Message() << family.model << " channel " << c << " range " << range);
            // A setting that differs in every field from the one tried.
            ASSERT_EQ(unit.setChannel(c, 1, 1, 8), 1);
            const UnitSnapshot before(unit);
            const bool allowed = range >= family.lowest && range <= family.highest;
            ASSERT_EQ(unit.setChannel(c, 0, 0, range), allowed ? 1 : 0);
            if (allowed) {
                EXPECT_EQ(unit.channel(c), (ChannelSettings{0, 0, range}));
                EXPECT_FALSE(unit.signalSource(c)->dcCoupled());
            } else {
                expectUnchanged(unit, before);
            }
        }
    }
}

TEST_P(SetChannelRanges, RefusesNumbersBeyondTheChannels) {
    EmulonObject unit(catalogueIndexOf(GetParam().model));
    const int16_t channels = static_cast<int16_t>(unit.descriptor().channelCount);
    // Channel 0 gets a setting of its own first, so a refused call that wrote to it or reset it
    // would show in the snapshot.
    ASSERT_EQ(unit.setChannel(0, 3, 1, 8), 1);
    const UnitSnapshot before(unit);
    // channelCount is refused also where it numbers the external input's source.
    for (int16_t channel : {int16_t(-1), channels, int16_t(channels + 1), int16_t(4), int16_t(5), int16_t(-32768)}) {
        EXPECT_EQ(unit.setChannel(channel, 1, 1, 8), 0) << "channel " << channel;
        expectUnchanged(unit, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SetChannelRanges, ::testing::ValuesIn(kFamilies));

TEST(SetChannel, StoresTheCallersValuesAndCouplesWhenPositive) {
    struct Case {
        int16_t enabled;
        int16_t dcCoupled;
        bool dcFlag;
        int16_t enabledCount;  // channel 1 is also enabled throughout
    };
    // Any non-zero enabled value counts as enabled, so -1 and 5 do, whereas coupling needs a value
    // above zero: -1 and -32768 are stored as given but leave the source uncoupled.
    const Case cases[] = {
        {1, 1, true, 2},   {2, 2, true, 2},       {-1, 32767, true, 2}, {0, 0, false, 1},
        {5, -1, false, 2}, {1, -32768, false, 2}, {0, 1, true, 1},
    };
    EmulonObject unit(catalogueIndexOf("ZT3B"));
    ASSERT_EQ(unit.setChannel(1, 1, 0, 5), 1);
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << "enabled " << row.enabled << " dcCoupled " << row.dcCoupled);
        ASSERT_EQ(unit.setChannel(0, row.enabled, row.dcCoupled, 7), 1);
        EXPECT_EQ(unit.channel(0), (ChannelSettings{row.enabled, row.dcCoupled, 7}));
        EXPECT_EQ(unit.signalSource(0)->dcCoupled(), row.dcFlag);
        EXPECT_EQ(unit.enabledChannelCount(), row.enabledCount);
        // Only channel 0's source is coupled by the call.
        EXPECT_FALSE(unit.signalSource(1)->dcCoupled());
    }
}

TEST(SetChannel, ChangesTheRangeUsedByLaterConversions) {
    EmulonObject unit(catalogueIndexOf("ZT9B"));
    const float volts = 0.5f;
    int16_t count = 0;
    ASSERT_EQ(unit.setChannel(0, 1, 1, 6), 1);
    unit.voltsToCounts(0, &volts, &count, 1, nullptr);
    EXPECT_EQ(count, 16384);
    // Twice the full scale halves the count: 0.5 / 2 x 32768 = 8192.
    ASSERT_EQ(unit.setChannel(0, 1, 1, 7), 1);
    unit.voltsToCounts(0, &volts, &count, 1, nullptr);
    EXPECT_EQ(count, 8192);
}

TEST(EmulonSetChannelExport, ReachesTheUnitOfTheHandle) {
    OpenedUnit narrow("ZT1B");
    OpenedUnit wide("ZT7QA");
    // 100 V is allowed on the second model only.
    EXPECT_EQ(EmulonSetChannel(narrow.handle(), 0, 1, 1, 12), 0);
    EXPECT_EQ(EmulonSetChannel(wide.handle(), 3, 1, 1, 12), 1);
    EXPECT_EQ(wide.object().channel(3), (ChannelSettings{1, 1, 12}));
    EXPECT_TRUE(wide.object().signalSource(3)->dcCoupled());
    // The refused call left the first unit on its defaults, and the call on the second unit did
    // not reach it.
    EXPECT_EQ(narrow.object().channel(0), ChannelSettings{});
    EXPECT_EQ(EmulonSetChannel(narrow.handle(), 0, 1, 1, 10), 1);
    EXPECT_EQ(narrow.object().channel(0), (ChannelSettings{1, 1, 10}));

    for (int16_t handle : {int16_t(0), int16_t(-1), int16_t(EMULON_MAX_UNITS + 1)}) {
        EXPECT_EQ(EmulonSetChannel(handle, 0, 1, 1, 8), 0) << "handle " << handle;
    }
}

TEST(EmulonSetChannelExport, RefusesAClosedHandle) {
    int16_t handle = 0;
    {
        // The unit is closed at the end of this scope, so the copied handle outlives it and must
        // be refused afterwards.
        OpenedUnit unit("ZT3A");
        handle = unit.handle();
        EXPECT_EQ(EmulonSetChannel(handle, 1, 1, 0, 2), 1);
    }
    EXPECT_EQ(EmulonSetChannel(handle, 1, 1, 0, 2), 0);
}

}  // namespace
}  // namespace emulon
