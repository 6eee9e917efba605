#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

#include "Emulon.h"
#include "catalogue/device_catalogue.h"
#include "instrument/emulon_object.h"
#include "numeric/time_units.h"
#include "support/unit_fixture.h"
#include "support/unit_snapshot.h"

namespace emulon {
namespace {

// The unit fixtures and snapshots of the support library.
using namespace testing;

constexpr int32_t kMaxCount = std::numeric_limits<int32_t>::max();
// Written into every output before a call: a failing call must leave it, and
// so must a successful one that finds no time unit.
constexpr float kIntervalSentinel = -7.5f;
// Not a time unit index that a row expects from a choice, so an index left unwritten cannot pass
// for a chosen one.
constexpr int16_t kUnitsSentinel = 77;
constexpr int32_t kMaxSamplesSentinel = -99;

// One complete reply. units is the index of the first time unit whose limit lies above the
// interval; the limits themselves are worked out in the TimeUnitLimits tests.
struct Answer {
    int16_t result;
    float interval;
    int16_t units;
    int32_t maxSamples;
};

const Answer kRefused{0, kIntervalSentinel, kUnitsSentinel, kMaxSamplesSentinel};

// The interval starts from 2^timebase / maxSampleRate and is multiplied by oversample or, with ETS
// on, divided by etsCycles instead. ZT3A at 20 MHz: 50 ns x 2^16 = 3276800 ns, and x 256 =
// 838860800 ns. ZT9B at timebase 0 with 20 cycles gives 1 / 20 = 0.05 ns at oversample 1 and 16
// alike.
struct StatefulCase {
    const char* model;
    // Zero on a shared-memory model lifts the memory test, and the maximum is then the whole
    // buffer, undivided by oversample.
    int16_t enabledChannels;  // the first ones
    int16_t etsCycles;        // 0: ETS off
    int16_t timebase;
    int32_t sampleCount;
    int16_t oversample;
    Answer expected;
};

// On shared memory, samples x oversample x enabled channels has to fit the buffer: for ZT3A with
// two channels, 64 x 256 x 2 = 32768 just fits. The reported maximum is the quotient rounded to
// nearest, which can exceed the accepted count: 24476 / 3 = 8158.67 reads 8159, but 8159 x 3 =
// 24477 is refused. The wrapping products need 64-bit arithmetic: in 32 bits the first would read
// as -32 and the second as 0, and both would seem to fit.
const StatefulCase kStatefulCases[] = {
    // Fastest rate; time units chosen against the limits 4, 4294, 4294967 of 1000 samples.
    {"ZT9B", 1, 0, 0, 1000, 1, {1, 1.0f, 0, 4194304}},
    {"ZT9B", 1, 0, 1, 1000, 1, {1, 2.0f, 0, 4194304}},
    {"ZT9B", 1, 0, 2, 1000, 1, {1, 4.0f, 1, 4194304}},
    {"ZT9B", 1, 0, 3, 1000, 1, {1, 8.0f, 1, 4194304}},
    {"ZT9B", 1, 0, 19, 1000, 1, {1, 524288.0f, 2, 4194304}},
    {"ZT3A", 1, 0, 16, 1000, 1, {1, 3276800.0f, 2, 32768}},
    {"ZT3A", 1, 0, 16, 1000, 0, {1, 3276800.0f, 2, 32768}},
    {"ZT3A", 1, 0, 16, 100, 256, {1, 838860800.0f, 3, 128}},
    {"ZT3A", 2, 0, 16, 100, 256, kRefused},
    {"ZT3A", 2, 0, 16, 64, 256, {1, 838860800.0f, 3, 64}},
    // Shared memory: fastest timebases by channel count.
    {"ZT9B", 2, 0, 0, 1000, 1, kRefused},
    {"ZT9B", 2, 0, 1, 1000, 1, {1, 2.0f, 0, 2097152}},
    {"ZT7QA", 2, 0, 0, 1000, 1, kRefused},
    {"ZT7QA", 2, 0, 1, 1000, 1, {1, 25.0f, 1, 524288}},
    {"ZT7QA", 3, 0, 0, 1000, 1, kRefused},
    {"ZT7QA", 3, 0, 1, 1000, 1, kRefused},
    {"ZT7QA", 3, 0, 2, 1000, 1, {1, 50.0f, 1, 349525}},
    {"ZT7QA", 4, 0, 1, 1000, 1, kRefused},
    {"ZT7QA", 4, 0, 2, 1000, 1, {1, 50.0f, 1, 262144}},
    {"ZT1B", 1, 0, 0, 1000, 1, {1, 10.0f, 1, 24476}},
    {"ZT1A", 1, 0, 0, 1000, 1, {1, 20.0f, 1, 8092}},
    // Memory limits.
    {"ZT3B", 2, 0, 2, 3840, 1, {1, 100.0f, 1, 3840}},
    {"ZT3B", 2, 0, 2, 3841, 1, kRefused},
    {"ZT1B", 1, 0, 0, 8158, 3, {1, 30.0f, 1, 8159}},
    {"ZT1B", 1, 0, 0, 8159, 3, kRefused},
    // Products that wrap in 32 bits: 2 x 16 x (2^31 - 1), and 256 x 2^24 = 2^32.
    {"ZT9B", 2, 0, 1, kMaxCount, 16, kRefused},
    {"ZT1B", 1, 0, 0, 16777216, 256, kRefused},
    // No channel enabled on shared memory: everything fits, all of it free.
    {"ZT9B", 0, 0, 0, kMaxCount, 16, {1, 16.0f, 3, 4194304}},
    // 26.8 s per sample for 2^31 - 1 samples fits no time unit: units left alone.
    {"ZT3B", 0, 0, 22, kMaxCount, 256, {1, 26843545600.0f, kUnitsSentinel, 7680}},
    // ETS divides the interval and ignores oversampling there, but not in the memory test.
    {"ZT9B", 1, 20, 0, 1000, 1, {1, 0.05f, 0, 4194304}},
    {"ZT9B", 1, 20, 0, 1000, 16, {1, 0.05f, 0, 262144}},
    {"ZT9B", 1, 20, 0, 262144, 16, {1, 0.05f, 1, 262144}},
    {"ZT9B", 1, 20, 0, 262145, 16, kRefused},
    {"ZT9B", 1, 3, 1, 1000, 2, {1, static_cast<float>(2.0 / 3.0), 0, 2097152}},
    // Argument bounds.
    {"ZT9B", 1, 0, -1, 1000, 1, kRefused},
    {"ZT9B", 1, 0, 20, 1000, 1, kRefused},
    {"ZT3B", 1, 0, 23, 10, 1, kRefused},
    {"ZT9B", 1, 0, 0, 1000, -1, kRefused},
    {"ZT9B", 1, 0, 0, 1000, 17, kRefused},
    {"ZT9B", 1, 0, 0, 1000, 16, {1, 16.0f, 1, 262144}},
    {"ZT3A", 1, 0, 0, 100, 257, kRefused},
    {"ZT9B", 1, 0, 0, 0, 1, kRefused},
    {"ZT9B", 1, 0, 0, -1, 1, kRefused},
};

void PrintTo(const StatefulCase& row, std::ostream* out) {
    *out << row.model << " channels " << row.enabledChannels << " etsCycles " << row.etsCycles << " timebase "
         << row.timebase << " samples " << row.sampleCount << " oversample " << row.oversample;
}

class GetTimebase : public ::testing::TestWithParam<StatefulCase> {};

TEST_P(GetTimebase, AnswersFromTheUnitsSettings) {
    const StatefulCase& row = GetParam();
    EmulonObject unit(catalogueIndexOf(row.model));
    for (int16_t c = 0; c < row.enabledChannels; ++c) ASSERT_EQ(unit.setChannel(c, 1, 1, 8), 1);
    if (row.etsCycles != 0) {
        ASSERT_NE(unit.setEts(1, row.etsCycles), 0);
    }
    // Taken after the set-up, so the comparison at the end concerns the queries alone.
    const UnitSnapshot before(unit);

    Answer got{0, kIntervalSentinel, kUnitsSentinel, kMaxSamplesSentinel};
    got.result =
        unit.getTimebase(row.timebase, row.sampleCount, &got.interval, &got.units, row.oversample, &got.maxSamples);
    EXPECT_EQ(got.result, row.expected.result);
    EXPECT_EQ(got.interval, row.expected.interval);
    EXPECT_EQ(got.units, row.expected.units);
    EXPECT_EQ(got.maxSamples, row.expected.maxSamples);

    // The same verdict with no output to write; and the unit never changes.
    EXPECT_EQ(unit.getTimebase(row.timebase, row.sampleCount, nullptr, nullptr, row.oversample, nullptr),
              row.expected.result);
    expectUnchanged(unit, before);
}

INSTANTIATE_TEST_SUITE_P(WorkedCases, GetTimebase, ::testing::ValuesIn(kStatefulCases));

// Oversampling factor 0 reads as 1 on every model, timebase and channel count.
TEST(GetTimebaseOversample, ZeroAnswersAsOne) {
    for (int32_t model = 0; model < kCatalogueSize; ++model) {
        EmulonObject unit(model);
        const int16_t channels = static_cast<int16_t>(unit.descriptor().channelCount);
        for (int16_t enabled = 0; enabled <= channels; ++enabled) {
            // Each round adds one channel to those already on, starting from none, so a single
            // unit passes through each channel count.
            if (enabled > 0) {
                ASSERT_EQ(unit.setChannel(enabled - 1, 1, 0, 8), 1);
            }
            for (int16_t timebase = 0; timebase < unit.descriptor().timebaseCount; ++timebase) {
                // The full buffer size fits one channel at oversample 1 but not two sharing the
                // memory, so refusals are compared as well as accepted requests.
                for (int32_t samples : {1, 1000, unit.descriptor().bufferSamples}) {
                    SCOPED_TRACE(::testing::Message() << unit.descriptor().name << " channels " << enabled
                                                      << " timebase " << timebase << " samples " << samples);
                    Answer zero{0, kIntervalSentinel, kUnitsSentinel, kMaxSamplesSentinel};
                    // Copies the sentinels before the first call, so the outputs also compare
                    // equal after two refusals.
                    Answer one = zero;
                    zero.result = unit.getTimebase(timebase, samples, &zero.interval, &zero.units, 0, &zero.maxSamples);
                    one.result = unit.getTimebase(timebase, samples, &one.interval, &one.units, 1, &one.maxSamples);
                    EXPECT_EQ(zero.result, one.result);
                    EXPECT_EQ(zero.interval, one.interval);
                    EXPECT_EQ(zero.units, one.units);
                    EXPECT_EQ(zero.maxSamples, one.maxSamples);
                }
            }
        }
    }
}

// Each output is written on its own: a null one does not stop the others.
TEST(GetTimebaseOutputs, NullPointersAreSkippedIndividually) {
    EmulonObject unit(catalogueIndexOf("ZT3A"));
    ASSERT_EQ(unit.setChannel(0, 1, 1, 5), 1);
    float interval = kIntervalSentinel;
    int16_t units = kUnitsSentinel;
    int32_t maxSamples = kMaxSamplesSentinel;
    EXPECT_EQ(unit.getTimebase(16, 100, &interval, nullptr, 256, nullptr), 1);
    EXPECT_EQ(interval, 838860800.0f);
    EXPECT_EQ(unit.getTimebase(16, 100, nullptr, &units, 256, nullptr), 1);
    EXPECT_EQ(units, 3);
    EXPECT_EQ(unit.getTimebase(16, 100, nullptr, nullptr, 256, &maxSamples), 1);
    EXPECT_EQ(maxSamples, 128);
}

TEST(GetTimebaseSettings, FollowsLaterChannelAndEtsChanges) {
    EmulonObject unit(catalogueIndexOf("ZT9B"));
    float interval = 0.0f;
    ASSERT_EQ(unit.setChannel(0, 1, 1, 8), 1);
    EXPECT_EQ(unit.getTimebase(0, 1000, &interval, nullptr, 1, nullptr), 1);
    // -3 is non-zero and so switches channel 1 on, which rules out timebase 0. Setting it to 0
    // lifts the restriction again.
    ASSERT_EQ(unit.setChannel(1, -3, 0, 8), 1);
    EXPECT_EQ(unit.getTimebase(0, 1000, &interval, nullptr, 1, nullptr), 0);
    ASSERT_EQ(unit.setChannel(1, 0, 0, 8), 1);
    ASSERT_EQ(unit.setEts(2, 20), 500000);
    EXPECT_EQ(unit.getTimebase(0, 1000, &interval, nullptr, 1, nullptr), 1);
    EXPECT_EQ(interval, 0.05f);
    ASSERT_EQ(unit.setEts(0, 20), 0);
    EXPECT_EQ(unit.getTimebase(0, 1000, &interval, nullptr, 1, nullptr), 1);
    EXPECT_EQ(interval, 1.0f);
}

// A limit is the largest unsigned 32-bit number times the unit's factor, divided by the sample
// count: for 7680 samples and unit 1, 4294967295 x 0.001 / 7680 = 559.2, compared here as 559.
// Unit 0 comes to 0.56 and reads as 0, so no positive interval lies below it.
TEST(TimeUnitLimits, MatchTheWorkedValues) {
    struct Case {
        int32_t sampleCount;
        int64_t limits[kTimeUnitCount];
    };
    const Case cases[] = {
        {1, {4294, 4294967, 4294967295, 4294967295000, 4294967295000000, 4294967295000000000}},
        {1000, {4, 4294, 4294967, 4294967295, 4294967295000, 4294967295000000}},
        {7680, {0, 559, 559240, 559240533, 559240533203, 559240533203125}},
    };
    for (const Case& row : cases) {
        for (int32_t unit = 0; unit < kTimeUnitCount; ++unit) {
            EXPECT_EQ(static_cast<int64_t>(timeUnitLimit(unit, row.sampleCount)), row.limits[unit])
                << row.sampleCount << " samples, unit " << unit;
        }
    }
}

TEST(TimeUnitLimits, FactorsAreTheSinglePrecisionPowersOfTen) {
    const double exact[kTimeUnitCount] = {1e-6, 1e-3, 1.0, 1e3, 1e6, 1e9};
    for (int32_t unit = 0; unit < kTimeUnitCount; ++unit) {
        EXPECT_EQ(kNanosecondsPerTimeUnit[unit], static_cast<float>(exact[unit])) << "unit " << unit;
    }
    // Not the exact powers: the limits depend on the single-precision values.
    EXPECT_NE(static_cast<double>(kNanosecondsPerTimeUnit[0]), 1e-6);
}

// Arguments of the stateless form. Bit n of channelMask stands for channel n, and the ETS fields
// take the place of the unit's setting.
struct StatelessCase {
    const char* model;
    int16_t channelMask;
    // Negative modes count as on too. etsCycles is then the divisor and must be positive, but it
    // may exceed the model's maximum: ZT9B, with a maximum of 20, answers 1 / 100 = 0.01 ns for
    // 100 cycles.
    int16_t etsMode;
    int16_t etsCycles;
    int16_t timebase;
    int32_t sampleCount;
    int16_t oversample;
    Answer expected;
};

// 13 differs from 12 by bit 0, which names a channel of ZT3B, so the memory test applies and the
// same request is refused. On ZT7QA, 0x31 leaves channel 0 alone and timebase 0 is allowed; 0x13
// leaves two channels and it is not. -2 has each bit set but the lowest, so on ZT3D it names
// channel 1 and is refused like 2. On ZT1B, 90 x 256 = 23040 fits the 24476 samples whether or not
// bit 0 is set.
const StatelessCase kStatelessCases[] = {
    // The rule of that one model: its second channel is refused at timebase 0.
    {"ZT3D", 1, 0, 0, 0, 1000, 1, {1, 5.0f, 1, 15872}},
    {"ZT3D", 2, 0, 0, 0, 1000, 1, kRefused},
    {"ZT3D", -2, 0, 0, 0, 1000, 1, kRefused},
    {"ZT3D", 3, 0, 0, 0, 1000, 1, kRefused},
    {"ZT3D", 3, 0, 0, 1, 1000, 1, {1, 10.0f, 1, 7936}},
    {"ZT3D", 2, 0, 0, 1, 1000, 1, {1, 10.0f, 1, 15872}},
    {"ZT3C", 2, 0, 0, 0, 1000, 1, {1, 10.0f, 1, 7680}},
    // Bits above the channels are ignored: 12 names no channel of a two-channel model.
    {"ZT3B", 12, 0, 0, 22, kMaxCount, 256, {1, 26843545600.0f, kUnitsSentinel, 7680}},
    {"ZT3B", 13, 0, 0, 22, kMaxCount, 256, kRefused},
    {"ZT3B", 12, 0, 0, 0, 1000, 1, {1, 25.0f, 1, 7680}},
    {"ZT7QA", 0x31, 0, 0, 0, 1000, 1, {1, 12.5f, 1, 1048576}},
    {"ZT7QA", 0x13, 0, 0, 0, 1000, 1, kRefused},
    {"ZT7QA", 0x7, 0, 0, 1, 1000, 1, kRefused},
    {"ZT7QA", 0xF, 0, 0, 2, 1000, 1, {1, 50.0f, 1, 262144}},
    {"ZT7QA", -1, 0, 0, 2, 1000, 1, {1, 50.0f, 1, 262144}},
    // Without shared memory the mask does not enter the memory test.
    {"ZT1B", 0xFE, 0, 0, 0, 90, 256, {1, 2560.0f, 1, 96}},
    {"ZT1B", 0xFF, 0, 0, 0, 90, 256, {1, 2560.0f, 1, 96}},
    // Memory test on the mask's channels.
    {"ZT3B", 3, 0, 0, 2, 3840, 1, {1, 100.0f, 1, 3840}},
    {"ZT3B", 3, 0, 0, 2, 3841, 1, kRefused},
    {"ZT1B", 1, 0, 0, 0, 8159, 3, kRefused},
    // ETS from the arguments: any non-zero mode, the cycle count without a range test.
    {"ZT9B", 1, 1, 20, 0, 1000, 1, {1, 0.05f, 0, 4194304}},
    {"ZT9B", 1, 1, 20, 0, 1000, 16, {1, 0.05f, 0, 262144}},
    {"ZT9B", 1, -7, 4, 0, 1000, 1, {1, 0.25f, 0, 4194304}},
    {"ZT9B", 1, 3, 100, 0, 1000, 1, {1, 0.01f, 0, 4194304}},
    {"ZT3A", 1, 1, 5, 16, 1000, 1, {1, 655360.0f, 2, 32768}},
    // ETS on without a positive cycle count has no interval: refused.
    {"ZT9B", 1, 1, 0, 0, 1000, 1, kRefused},
    {"ZT9B", 1, 2, -1, 0, 1000, 1, kRefused},
    // ETS off ignores the cycle count.
    {"ZT9B", 1, 0, 0, 0, 1000, 1, {1, 1.0f, 0, 4194304}},
    {"ZT9B", 1, 0, -5, 0, 1000, 1, {1, 1.0f, 0, 4194304}},
    // Argument bounds as in the stateful form.
    {"ZT9B", 1, 0, 0, 20, 1000, 1, kRefused},
    {"ZT9B", 1, 0, 0, -1, 1000, 1, kRefused},
    {"ZT9B", 1, 0, 0, 0, 1000, 17, kRefused},
    {"ZT9B", 1, 0, 0, 0, 0, 1, kRefused},
};

void PrintTo(const StatelessCase& row, std::ostream* out) {
    *out << row.model << " mask " << row.channelMask << " etsMode " << row.etsMode << " etsCycles " << row.etsCycles
         << " timebase " << row.timebase << " samples " << row.sampleCount << " oversample " << row.oversample;
}

class GetTimebaseStateless : public ::testing::TestWithParam<StatelessCase> {};

TEST_P(GetTimebaseStateless, AnswersFromTheArguments) {
    const StatelessCase& row = GetParam();
    EmulonObject unit(catalogueIndexOf(row.model));
    const UnitSnapshot before(unit);
    Answer got{0, kIntervalSentinel, kUnitsSentinel, kMaxSamplesSentinel};
    got.result = unit.getTimebaseStateless(row.channelMask, row.etsMode, row.etsCycles, row.timebase, row.sampleCount,
                                           &got.interval, &got.units, row.oversample, &got.maxSamples);
    EXPECT_EQ(got.result, row.expected.result);
    EXPECT_EQ(got.interval, row.expected.interval);
    EXPECT_EQ(got.units, row.expected.units);
    EXPECT_EQ(got.maxSamples, row.expected.maxSamples);
    EXPECT_EQ(unit.getTimebaseStateless(row.channelMask, row.etsMode, row.etsCycles, row.timebase, row.sampleCount,
                                        nullptr, nullptr, row.oversample, nullptr),
              row.expected.result);
    expectUnchanged(unit, before);
}

INSTANTIATE_TEST_SUITE_P(WorkedCases, GetTimebaseStateless, ::testing::ValuesIn(kStatelessCases));

TEST(GetTimebaseStatelessSettings, IgnoresTheUnitsChannelsAndEts) {
    EmulonObject unit(catalogueIndexOf("ZT9B"));
    ASSERT_EQ(unit.setChannel(0, 1, 1, 8), 1);
    ASSERT_EQ(unit.setChannel(1, 1, 1, 8), 1);
    ASSERT_EQ(unit.setEts(1, 20), 500000);
    // Confirms that the unit's own settings refuse this question, since two channels are on. The
    // stateless calls that follow succeed on the same unit.
    EXPECT_EQ(unit.getTimebase(0, 1000, nullptr, nullptr, 1, nullptr), 0);

    float interval = kIntervalSentinel;
    int32_t maxSamples = kMaxSamplesSentinel;
    EXPECT_EQ(unit.getTimebaseStateless(1, 0, 0, 0, 1000, &interval, nullptr, 1, &maxSamples), 1);
    EXPECT_EQ(interval, 1.0f);
    EXPECT_EQ(maxSamples, 4194304);
    // An empty mask names no channel, so the maximum stays the whole buffer although oversample is
    // 2; the interval still doubles.
    EXPECT_EQ(unit.getTimebaseStateless(0, 0, 0, 0, 1000, &interval, nullptr, 2, &maxSamples), 1);
    EXPECT_EQ(interval, 2.0f);
    EXPECT_EQ(maxSamples, 4194304);
}

TEST(EmulonGetTimebaseExport, AnswersForTheUnitOfTheHandle) {
    OpenedUnit fast("ZT9B");
    OpenedUnit slow("ZT1A");
    ASSERT_EQ(EmulonSetChannel(fast.handle(), 0, 1, 1, 8), 1);
    ASSERT_EQ(EmulonSetEts(fast.handle(), 1, 0, 20), 500000);

    float interval = kIntervalSentinel;
    int16_t units = kUnitsSentinel;
    int32_t maxSamples = kMaxSamplesSentinel;
    EXPECT_EQ(EmulonGetTimebase(fast.handle(), 0, 1000, &interval, &units, 1, &maxSamples), 1);
    EXPECT_EQ(interval, 0.05f);
    EXPECT_EQ(units, 0);
    EXPECT_EQ(maxSamples, 4194304);
    // 20 ns is the plain interval of a 50 MHz model, not divided by 20: the ETS setting of the
    // other handle does not carry over.
    EXPECT_EQ(EmulonGetTimebase(slow.handle(), 0, 1000, &interval, &units, 1, &maxSamples), 1);
    EXPECT_EQ(interval, 20.0f);
    EXPECT_EQ(units, 1);
    EXPECT_EQ(maxSamples, 8092);

    for (int16_t handle : {int16_t(0), int16_t(-1), int16_t(EMULON_MAX_UNITS + 1)}) {
        // The successful calls overwrote these, so each round restores the sentinels before
        // testing that an unknown handle writes nothing.
        interval = kIntervalSentinel;
        units = kUnitsSentinel;
        maxSamples = kMaxSamplesSentinel;
        EXPECT_EQ(EmulonGetTimebase(handle, 0, 1000, &interval, &units, 1, &maxSamples), 0);
        EXPECT_EQ(EmulonGetTimebaseStateless(handle, 1, 0, 0, 0, 1000, &interval, &units, 1, &maxSamples), 0);
        EXPECT_EQ(interval, kIntervalSentinel);
        EXPECT_EQ(units, kUnitsSentinel);
        EXPECT_EQ(maxSamples, kMaxSamplesSentinel);
    }
}

TEST(EmulonGetTimebaseStatelessExport, AppliesTheModelOfTheHandle) {
    OpenedUnit restricted("ZT3D");
    OpenedUnit other("ZT3C");
    float interval = kIntervalSentinel;
    // Mask 2 selects channel 1 alone. The same arguments are refused for ZT3D and accepted for
    // ZT3C, so the verdict comes from the model behind the handle; ZT3C at 100 MHz answers 10 ns.
    EXPECT_EQ(EmulonGetTimebaseStateless(restricted.handle(), 2, 0, 0, 0, 1000, &interval, nullptr, 1, nullptr), 0);
    EXPECT_EQ(interval, kIntervalSentinel);
    EXPECT_EQ(EmulonGetTimebaseStateless(other.handle(), 2, 0, 0, 0, 1000, &interval, nullptr, 1, nullptr), 1);
    EXPECT_EQ(interval, 10.0f);
}

}  // namespace
}  // namespace emulon
