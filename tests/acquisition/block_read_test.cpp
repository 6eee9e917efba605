/*
 * Checks what reading a block returns: sample times, counts, overflow bits and the waveform with
 * its noise. Most tests go through capture(), which starts a block and moves the fake tick until
 * the unit is ready, and then read it with EmulonGetValues or EmulonGetTimesAndValues. Channel and
 * trigger settings must be made before capture(), as the block is taken with them. Output buffers
 * are often filled with a marker value first, so that a refused read can be told from one that
 * wrote. Waveform checks allow for noise, which differs from read to read.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "support/allocation_failure.h"
#include "support/polling.h"
#include "support/unit_fixture.h"

namespace emulon {
namespace {

using testing::eventually;

class BlockReadTest : public testing::UnitFixtureOnFakeTick {
protected:
    // Starts a capture and waits until it is ready.
    void capture(int16_t handle, int32_t samples, int16_t timebase) {
        // A failing ASSERT in here leaves this helper but not the test that called it, so the test
        // goes on to read a block that may not be ready.
        ASSERT_EQ(EmulonRunBlock(handle, samples, timebase, 1, nullptr), 1);
        // Jumps straight to the ready tick, so what is left to wait for is the trigger or its
        // auto-trigger time.
        tick.set(unit(handle).blockCapture().readyTick);
        // Time moves on while we poll, so an auto-trigger time can run out too.
        ASSERT_TRUE(eventually([&] {
            tick.advance(1);
            return EmulonReady(handle) == 1;
        }));
    }

    // Returns as many times as the read reported; the sample values are read too but dropped. It
    // uses no ASSERT because those need a function returning void.
    std::vector<int32_t> readTimes(int16_t handle, int16_t timeUnits, int32_t samples) {
        std::vector<int32_t> times(static_cast<size_t>(samples), -1);
        std::vector<int16_t> values(static_cast<size_t>(samples));
        const int32_t read = EmulonGetTimesAndValues(handle, times.data(), values.data(), nullptr, nullptr, nullptr,
                                                     nullptr, timeUnits, samples);
        // A refused read returns 0 and leaves an empty vector, which the callers' size check
        // catches; the max keeps a negative result from becoming a huge size.
        times.resize(static_cast<size_t>(std::max(read, 0)));
        return times;
    }
};

TEST_F(BlockReadTest, TimesStepByTheTruncatedIntervalFromTheDelay) {
    struct Case {
        int16_t model;
        int16_t timeUnits;
        int16_t delay;
        int32_t source;
        int32_t firstTime;
        int32_t step;
    };
    // The delay is a percentage of the block: -50 of 1000 samples at 10 ns is -5000 ns, or
    // -5,000,000 ps. Where the unit is coarser than the interval, the step truncates to 0 and
    // every time is 0.
    const Case cases[] = {
        {10, EMULON_TIME_PS, -50, 0, -5000000, 10000},  // 10 ns in ps
        {10, EMULON_TIME_PS, -50, EMULON_TRIGGER_NONE, 0, 10000},
        {4, EMULON_TIME_NS, 0, 0, 0, 12},    // 12.5 ns truncated
        {10, EMULON_TIME_US, -50, 0, 0, 0},  // coarser than the interval
        {10, EMULON_TIME_S, 100, 0, 0, 0},
        {10, 6, 0, 0, 0, 0},
        {10, EMULON_TIME_NS, 100, 0, 10000, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " units " << c.timeUnits);
        const int16_t handle = open(c.model);
        ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
        if (c.source == EMULON_TRIGGER_NONE) {
            // Gives channel 0 the delay first and then switches to no trigger, after which the
            // times must start at 0 and not at -5,000,000.
            ASSERT_EQ(EmulonSetTrigger(handle, 0, 0, 0, c.delay, 0), 1);
            ASSERT_EQ(EmulonSetTrigger(handle, EMULON_TRIGGER_NONE, 0, 0, 0, 0), 1);
        } else {
            // No signal is set up, so the auto-trigger time of 10 ticks makes sure the capture
            // gets ready; capture() advances the tick past it.
            ASSERT_EQ(EmulonSetTrigger(handle, static_cast<int16_t>(c.source), 0, 0, c.delay, 10), 1);
        }
        capture(handle, 1000, 0);
        const std::vector<int32_t> times = readTimes(handle, c.timeUnits, 1000);
        ASSERT_EQ(times.size(), 1000u);
        EXPECT_EQ(times.front(), c.firstTime);
        // The interval is truncated before it is multiplied: at 12.5 ns the last time is 999 x 12
        // = 11988, not 12487.
        EXPECT_EQ(times.back(), c.firstTime + 999 * c.step);
        EmulonCloseUnit(handle);
    }
}

TEST_F(BlockReadTest, FirstTimeOfALongDelayedBlockDoesNotWrap) {
    // 3 us read in ps with a delay of -50: the product exceeds 32 bits.
    const int16_t handle = open(10);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    float interval = 0;
    ASSERT_EQ(EmulonGetTimebase(handle, 8, 1000, &interval, nullptr, 1, nullptr), 1);
    ASSERT_EQ(interval, 2560.0f);
    ASSERT_EQ(EmulonSetTrigger(handle, 0, 0, 0, -50, 10), 1);
    capture(handle, 1000, 8);
    const std::vector<int32_t> times = readTimes(handle, EMULON_TIME_PS, 1000);
    ASSERT_EQ(times.size(), 1000u);
    // -50% of 1000 samples of 2,560,000 ps is -1,280,000,000, which fits 32 bits, but -50 x 1000 x
    // 2,560,000 on the way there does not.
    EXPECT_EQ(times.front(), -1280000000);
    // Sample 500 is the trigger point: 500 steps of 2,560,000 ps make up for the negative start
    // exactly.
    EXPECT_EQ(times[500], 0);
}

TEST_F(BlockReadTest, RefusesTimeUnitsFinerThanTheIntervalAllows) {
    const int16_t handle = open(10);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    capture(handle, 1000, 0);
    // The 7s show that a refused read leaves the times, the values and the overflow as they were.
    std::vector<int32_t> times(1000, 7);
    std::vector<int16_t> values(1000, 7);
    int16_t overflow = 7;
    // 10 ns is 10,000,000 fs, so the last of 1000 samples would lie 9,990,000,000 fs after the
    // first, far beyond an int32_t.
    EXPECT_EQ(EmulonGetTimesAndValues(handle, times.data(), values.data(), nullptr, nullptr, nullptr, &overflow,
                                      EMULON_TIME_FS, 1000),
              0);
    EXPECT_EQ(times[0], 7);
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(overflow, 7);
    // Without a times buffer the unit is not checked.
    EXPECT_EQ(EmulonGetValues(handle, values.data(), nullptr, nullptr, nullptr, &overflow, 1000), 1000);
}

TEST_F(BlockReadTest, LimitsTheCountToTheMemoryOfEachEnabledChannel) {
    const int16_t handle = open(2);  // ZT7QA: 4 channels sharing 1,048,576 samples
    // Three of the four channels share the memory: 1,048,576 / 3 is 349,525 after truncation, less
    // than the million asked for below.
    for (int16_t c = 0; c < 3; ++c) ASSERT_EQ(EmulonSetChannel(handle, c, 1, 1, EMULON_RANGE_1V), 1);
    capture(handle, 1000, 2);
    // Sized for the full request, so that a count that is not limited fails the check instead of
    // writing past the buffers.
    std::vector<int16_t> a(1000000), b(1000000), c(1000000);
    EXPECT_EQ(EmulonGetValues(handle, a.data(), b.data(), c.data(), nullptr, nullptr, 1000000), 349525);
}

TEST_F(BlockReadTest, FailsWithoutAnEnabledChannelOrAValidCount) {
    const int16_t handle = open(0);
    int16_t values[10] = {};
    int16_t overflow = 7;
    EXPECT_EQ(EmulonGetValues(handle, values, nullptr, nullptr, nullptr, &overflow, 10), 0);
    EXPECT_EQ(overflow, 7);
    // From here on a channel is enabled, so the zeros below can be put down to the count alone.
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    EXPECT_EQ(EmulonGetValues(handle, values, nullptr, nullptr, nullptr, &overflow, 0), 0);
    EXPECT_EQ(EmulonGetValues(handle, values, nullptr, nullptr, nullptr, &overflow, -5), 0);
    EXPECT_EQ(overflow, 7);
}

TEST_F(BlockReadTest, ReadBeforeAnyCaptureUsesTheStartValues) {
    // Timebase 0, oversampling 0 and a start at 0 s: a sine begins at 0 V.
    const int16_t handle = open(10);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 0.5f, 0.0f, EMULON_WAVE_SINE), 1);
    // Filled with 1 so that the zeros expected below must have been written.
    int16_t values[4] = {1, 1, 1, 1};
    EXPECT_EQ(EmulonGetValues(handle, values, nullptr, nullptr, nullptr, nullptr, 4), 4);
    // The fourth sample lies 30 ns into a 1 kHz sine of 0.5 V, at about 0.1 mV or 3 counts of
    // 32768, too little to show as anything but 0.
    for (int16_t value : values) EXPECT_EQ(value, 0);
}

TEST_F(BlockReadTest, AllNullBuffersStillReportTheCountAndOverflow) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    // A 3 V square on the 1 V range is out of range in both halves, so a read of any length
    // overflows.
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 3.0f, 0.0f, EMULON_WAVE_SQUARE), 1);
    capture(handle, 100, 0);
    int16_t overflow = 7;
    EXPECT_EQ(EmulonGetValues(handle, nullptr, nullptr, nullptr, nullptr, &overflow, 100), 100);
    EXPECT_EQ(overflow, 0);  // a skipped channel sets no bit
    int16_t values[100];
    // The same block read into a real buffer now sets bit 0, for channel 0.
    EXPECT_EQ(EmulonGetValues(handle, values, nullptr, nullptr, nullptr, &overflow, 100), 100);
    EXPECT_EQ(overflow, 1);
}

TEST_F(BlockReadTest, ReadsAllocateNothing) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 0.5f, 0.0f, EMULON_WAVE_TRIANGLE), 1);
    capture(handle, 10000, 10);
    std::vector<int16_t> values(10000, 0);
    int32_t count = 0;
    {
        // Limited to the read alone: the buffer is allocated before it, and the checks follow
        // after it because a failing one allocates its message.
        testing::AllocationFailure failure;
        count = EmulonGetValues(handle, values.data(), nullptr, nullptr, nullptr, nullptr, 10000);
    }
    EXPECT_EQ(count, 10000);
    // The buffer started as zeros, so a value other than 0 shows that samples were really written.
    EXPECT_NE(*std::max_element(values.begin(), values.end()), 0);
}

TEST_F(BlockReadTest, ChannelsShareTheStartAndRepeatedReadsTheWaveform) {
    const int16_t handle = open(0);
    for (int16_t c = 0; c < 2; ++c) {
        ASSERT_EQ(EmulonSetChannel(handle, c, 1, 1, EMULON_RANGE_2V), 1);
        ASSERT_EQ(EmulonSetSiggen(handle, 1, c, 2000.0f, 1.5f, 0.0f, EMULON_WAVE_TRIANGLE), 1);
    }
    ASSERT_EQ(EmulonSetTrigger(handle, 0, 0, EMULON_RISING, -50, 0), 1);
    capture(handle, 1000, 10);
    std::vector<int16_t> a(1000), b(1000), again(1000);
    ASSERT_EQ(EmulonGetValues(handle, a.data(), b.data(), nullptr, nullptr, nullptr, 1000), 1000);
    ASSERT_EQ(EmulonGetValues(handle, again.data(), nullptr, nullptr, nullptr, nullptr, 1000), 1000);
    // The triangle climbs 12,000 V/s, about 12 mV per 1024 ns sample, and a step is 15.6 mV on the
    // 2 V range. A start displaced by three samples would therefore differ by more than one step
    // somewhere and fail.
    for (size_t i = 0; i < a.size(); ++i) {
        // 8-bit steps of 256 counts; the noise moves a value by one step at most.
        EXPECT_LE(std::abs(a[i] - b[i]), 256) << i;
        EXPECT_LE(std::abs(a[i] - again[i]), 256) << i;
    }
}

TEST_F(BlockReadTest, EachReadAndChannelDrawsNoiseOfItsOwn) {
    // A constant 0 V (a DC sine at 0 Hz, offset 0) carries noise of 0 to
    // 2.5 mV: on the 12-bit 50 mV range that spans about 100 converter steps.
    const int16_t handle = open(2);
    for (int16_t c = 0; c < 2; ++c) {
        ASSERT_EQ(EmulonSetChannel(handle, c, 1, 1, EMULON_RANGE_50MV), 1);
        ASSERT_EQ(EmulonSetSiggen(handle, 1, c, 0.0f, 1.0f, 0.0f, EMULON_WAVE_SINE), 1);
    }
    capture(handle, 10000, 10);
    std::vector<int16_t> a(10000), b(10000), again(10000);
    ASSERT_EQ(EmulonGetValues(handle, a.data(), b.data(), nullptr, nullptr, nullptr, 10000), 10000);
    ASSERT_EQ(EmulonGetValues(handle, again.data(), nullptr, nullptr, nullptr, nullptr, 10000), 10000);
    // 2.5 mV on the 50 mV range is 1638 counts; at 16 counts per 12-bit step that makes the
    // roughly 100 steps.
    const int32_t ceiling = static_cast<int32_t>(0.0025 / 0.05 * 32768);
    int32_t sameAcrossChannels = 0;
    int32_t sameAcrossReads = 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // The noise is added upwards from the signal, so a constant 0 V never reads below 0.
        ASSERT_GE(a[i], 0);
        ASSERT_LE(a[i], ceiling);
        sum += a[i];
        sameAcrossChannels += a[i] == b[i] ? 1 : 0;
        sameAcrossReads += a[i] == again[i] ? 1 : 0;
    }
    // Independent draws agree on a step about once in a hundred samples.
    EXPECT_LT(sameAcrossChannels, 300);
    // Chance gives about 100 equal samples in 10,000. Noise shared between channels or repeated by
    // the second read would give 10,000, so the limit of 300 leaves ample room on both sides.
    EXPECT_LT(sameAcrossReads, 300);
    // Evenly spread noise averages half the ceiling, 819 counts; the tolerance is about 82.
    EXPECT_NEAR(sum / a.size(), ceiling / 2.0, ceiling * 0.05);
}

TEST_F(BlockReadTest, EtsSamplesAtTheEquivalentTimeInterval) {
    // 1024 ns / 8 cycles = 128 ns per sample: a 10 kHz square changes sign
    // every 390.6 samples, so 4000 samples hold about ten edges.
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_2V), 1);
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 10000.0f, 1.0f, 0.0f, EMULON_WAVE_SQUARE), 1);
    ASSERT_NE(EmulonSetEts(handle, EMULON_ETS_FAST, 0, 8), 0);
    capture(handle, 4000, 10);
    std::vector<int16_t> values(4000);
    std::vector<int32_t> times(4000);
    ASSERT_EQ(EmulonGetTimesAndValues(handle, times.data(), values.data(), nullptr, nullptr, nullptr, nullptr,
                                      EMULON_TIME_NS, 4000),
              4000);
    // The times must use the equivalent interval as well, not the 1024 ns of the timebase.
    EXPECT_EQ(times[1] - times[0], 128);
    int edges = 0;
    // Counts sign changes between neighbours; the 2.5 mV of noise cannot flip a square of 1 V.
    for (size_t i = 1; i < values.size(); ++i) edges += (values[i] > 0) != (values[i - 1] > 0);
    // 4000 x 128 ns holds 10.2 half periods of 50,000 ns, so the count depends slightly on where
    // the block starts. Sampling at the plain 1024 ns would give about 82 edges.
    EXPECT_GE(edges, 9);
    EXPECT_LE(edges, 11);
}

TEST_F(BlockReadTest, TriggeredBlockShowsTheCrossingWhereTheDelayPutsIt) {
    for (const int16_t direction : {EMULON_RISING, EMULON_FALLING}) {
        SCOPED_TRACE(direction);
        const int16_t handle = open(0);  // interpolates its trigger
        ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
        ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 0.9f, 0.0f, EMULON_WAVE_SINE), 1);
        // A delay of -50 puts the trigger in the middle of the block, around sample 500, with half
        // of the samples before it.
        ASSERT_EQ(EmulonSetTrigger(handle, 0, 0, direction, -50, 0), 1);
        capture(handle, 1000, 12);  // 4096 ns: about 3 converter steps per sample near 0 V
        std::vector<int16_t> values(1000);
        ASSERT_EQ(EmulonGetValues(handle, values.data(), nullptr, nullptr, nullptr, nullptr, 1000), 1000);
        // Mirrors the falling case, so that the same three checks serve both directions.
        const int sign = direction == EMULON_RISING ? 1 : -1;
        EXPECT_LT(sign * values[498], 0);
        // One 8-bit step of 256 counts is allowed at the crossing. The neighbours, about 3 steps
        // away from it, must already have the sign of their side.
        EXPECT_LE(std::abs(values[499]), 256);
        EXPECT_GT(sign * values[500], 0);
        EmulonCloseUnit(handle);
    }
}

}  // namespace
}  // namespace emulon
