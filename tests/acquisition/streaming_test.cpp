/*
 * Streams are started through the exported functions on a tick counter that the test moves by
 * hand, so the count and times of each read follow from the milliseconds passed. A typical test
 * opens a unit with streamingUnit(), advances the tick, calls read() and compares the times with
 * expectTimes(). The unit remembers the tick of the last read, so the order of advances and reads
 * decides what the next read gets. Windowed streams instead look back from the present tick by the
 * number of samples asked for.
 */
#include <vector>

#include "support/allocation_failure.h"
#include "support/polling.h"
#include "support/unit_fixture.h"
#include "support/unit_snapshot.h"

namespace emulon {
namespace {

class StreamingTest : public testing::UnitFixtureOnFakeTick {
protected:
    struct Read {
        int32_t count;
        std::vector<int32_t> times;
        std::vector<int16_t> values;
    };

    // The buffers hold at least one element, so a request for 0 samples still passes real pointers
    // and tests the count alone. Both vectors are then cut to the returned count, so their size is
    // the number of values delivered.
    Read read(int16_t handle, int32_t samples, int16_t timeUnits = EMULON_TIME_NS) {
        Read result{0, std::vector<int32_t>(static_cast<size_t>(std::max(samples, 1))),
                    std::vector<int16_t>(static_cast<size_t>(std::max(samples, 1)))};
        result.count = EmulonGetTimesAndValues(handle, result.times.data(), result.values.data(), nullptr, nullptr,
                                               nullptr, nullptr, timeUnits, samples);
        result.times.resize(static_cast<size_t>(result.count));
        result.values.resize(static_cast<size_t>(result.count));
        return result;
    }

    int16_t streamingUnit(int16_t model, int16_t intervalMs, int16_t windowed) {
        const int16_t handle = open(model);
        EXPECT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_5V), 1);
        EXPECT_EQ(EmulonRunStreaming(handle, intervalMs, 12345, windowed), 1);
        return handle;
    }

    // Times are in milliseconds from the start of the stream. An empty read passes unchecked, so
    // callers compare the count as well.
    static void expectTimes(const Read& r, int32_t first, int32_t step) {
        for (size_t i = 0; i < r.times.size(); ++i) EXPECT_EQ(r.times[i], first + static_cast<int32_t>(i) * step);
    }
};

TEST_F(StreamingTest, EachReadReturnsTheIntervalsSinceThePreviousOne) {
    const int16_t handle = streamingUnit(10, 10, 0);
    tick.advance(95);
    Read first = read(handle, 1000);
    EXPECT_EQ(first.count, 9);
    expectTimes(first, 0, 10);
    // The read at 95 ms took 9 whole intervals, with times 0 to 80. The next one counts from 95,
    // not from 90: the 5 ms left over are dropped, and the 50 ms up to 145 give 5 values.
    tick.advance(50);
    Read second = read(handle, 1000, EMULON_TIME_S);  // the time units play no part
    EXPECT_EQ(second.count, 5);
    expectTimes(second, 95, 10);
}

TEST_F(StreamingTest, ReadOfNothingDiscardsTheElapsedSamples) {
    const int16_t handle = streamingUnit(10, 10, 0);
    tick.advance(5);
    EXPECT_EQ(read(handle, 1000).count, 0);  // within the first interval
    tick.advance(45);
    // Asking for 0 samples still moves the last read to 50 ms. The read at 60 ms therefore finds
    // one interval, starting at 50, and not six.
    EXPECT_EQ(read(handle, 0).count, 0);
    tick.advance(10);
    Read after = read(handle, 1000);
    EXPECT_EQ(after.count, 1);
    expectTimes(after, 50, 10);
}

TEST_F(StreamingTest, WindowedReadsReturnTheLatestWindow) {
    const int16_t handle = streamingUnit(10, 10, 1);
    tick.advance(300);
    // 100 samples of 10 ms make a window of 1000 ms, which at 300 ms starts at 300 - 1000 = -700.
    // Just 30 intervals have passed since the start, so 30 values come back, yet their times count
    // from the start of the window.
    Read early = read(handle, 100);
    EXPECT_EQ(early.count, 30);
    expectTimes(early, -700, 10);
    tick.advance(1700);
    Read full = read(handle, 100);
    EXPECT_EQ(full.count, 100);
    expectTimes(full, 1000, 10);
    Read again = read(handle, 100);  // windows overlap what was read before
    EXPECT_EQ(again.count, 100);
    expectTimes(again, 1000, 10);
}

TEST_F(StreamingTest, NeverReturnsMoreThanTheModelsPerReadCapacity) {
    // ZT3A: 32,768 samples shared by its two channels, whatever is enabled.
    const int16_t handle = streamingUnit(6, 1, 0);
    // 100,000 intervals pass and 50,000 samples are asked for, so the capacity per channel, 32,768
    // / 2 = 16,384, is the smallest of the three limits.
    tick.advance(100000);
    EXPECT_EQ(read(handle, 50000).count, 16384);
}

TEST_F(StreamingTest, WindowReachingBeforeTheTickCountersZero) {
    // A square of period 40,000 s is low at -90,000 s and high at 9,000 s.
    for (const int16_t windowed : {0, 1}) {
        SCOPED_TRACE(windowed);
        tick.set(9000000);
        const int16_t handle = open(10);
        ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_5V), 1);
        ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 1.0f / 40000.0f, 1.0f, 0.0f, EMULON_WAVE_SQUARE), 1);
        ASSERT_EQ(EmulonRunStreaming(handle, 1000, 0, windowed), 1);
        // 1,000,000 ms after the start make 1000 intervals of 1000 ms. The window asked for is
        // 100,000,000 ms long, so it starts at tick -90,000,000, which is -99,000,000 from the
        // start of the stream. Tick arithmetic without a sign would put that point elsewhere and
        // could read the high half of the square.
        tick.set(10000000);
        Read r = read(handle, 100000);
        ASSERT_EQ(r.count, 1000);
        if (windowed) {
            EXPECT_EQ(r.times[0], -99000000);
            EXPECT_LT(r.values[0], 0);
        } else {
            EXPECT_EQ(r.times[0], 0);
            EXPECT_GT(r.values[0], 0);
        }
        EmulonCloseUnit(handle);
    }
}

TEST_F(StreamingTest, TheTickCountersWrapChangesNothing) {
    // The tick is set before the unit is opened, so the stream starts 256 ms before the wrap and
    // the elapsed time has to be taken across it.
    tick.set(0xFFFFFF00u);
    const int16_t handle = streamingUnit(10, 10, 0);
    tick.advance(500);  // now 244, after the wrap
    Read r = read(handle, 1000);
    EXPECT_EQ(r.count, 50);
    expectTimes(r, 0, 10);
    tick.advance(100);
    Read next = read(handle, 1000);
    EXPECT_EQ(next.count, 10);
    expectTimes(next, 500, 10);
}

TEST_F(StreamingTest, StartingSwitchesTheTriggerOffAndKeepsItsSettings) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetTrigger(handle, 1, 1000, EMULON_FALLING, -20, 300), 1);
    // A copy, since the start changes the unit's own settings; the later reference sees them as
    // they are afterwards.
    const UnitSettings before = unit(handle).settings();
    ASSERT_EQ(EmulonRunStreaming(handle, 5, 0, 3), 1);
    const UnitSettings& after = unit(handle).settings();
    EXPECT_EQ(after.triggerSource, EMULON_TRIGGER_NONE);
    EXPECT_EQ(after.triggerThreshold, before.triggerThreshold);
    EXPECT_EQ(after.triggerDirection, before.triggerDirection);
    EXPECT_EQ(after.triggerDelay, before.triggerDelay);
    EXPECT_EQ(after.autoTriggerMs, before.autoTriggerMs);
    EXPECT_TRUE(unit(handle).stream().windowed);
    EXPECT_EQ(unit(handle).stream().intervalMs, 5);
    // The generators hold trigger settings of their own, which must follow the unit's: no source
    // is the trigger any more, while falling, -20 and 300 stay.
    for (int32_t s = 0; s < unit(handle).sourceCount(); ++s) {
        const SignalGenerator& source = *unit(handle).signalSource(s);
        EXPECT_FALSE(source.isTriggerSource());
        EXPECT_FALSE(source.rising());
        EXPECT_EQ(source.triggerDelay(), -20);
        EXPECT_EQ(source.autoTriggerMs(), 300);
    }
}

TEST_F(StreamingTest, IntervalOfZeroIsRefusedAndANegativeOneYieldsNothing) {
    const int16_t handle = open(10);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_5V), 1);
    // The snapshot is taken after the channel is set, so it shows that the refused start changes
    // nothing. An interval of -1 is accepted, but even 100,000 ms later no value is due.
    const testing::UnitSnapshot before(unit(handle));
    EXPECT_EQ(EmulonRunStreaming(handle, 0, 0, 0), 0);
    testing::expectUnchanged(unit(handle), before);
    ASSERT_EQ(EmulonRunStreaming(handle, -1, 0, 0), 1);
    tick.advance(100000);
    EXPECT_EQ(read(handle, 1000).count, 0);
}

TEST_F(StreamingTest, StopAndEvenAFailingBlockRunEndStreaming) {
    const int16_t handle = streamingUnit(10, 10, 0);
    // Streaming right after the start has no values; the block path has them.
    EXPECT_EQ(read(handle, 100).count, 0);
    // The run is refused, but streaming has ended all the same. The tick has not moved since the
    // start, so the 100 values of the next read can't come from the stream.
    EXPECT_EQ(EmulonRunBlock(handle, 100, 99, 1, nullptr), 0);
    EXPECT_EQ(read(handle, 100).count, 100);
    ASSERT_EQ(EmulonRunStreaming(handle, 10, 0, 0), 1);
    EXPECT_EQ(EmulonStop(handle), 1);
    EXPECT_EQ(read(handle, 100).count, 100);
}

TEST_F(StreamingTest, ReadsAllocateNothing) {
    const int16_t handle = streamingUnit(0, 10, 0);
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 10.0f, 1.0f, 0.0f, EMULON_WAVE_SINE), 1);
    tick.advance(100);
    // Allocated before allocations start to fail; the checks also wait until the scope ends,
    // because a failing one needs memory for its message.
    std::vector<int16_t> values(1000, 0);
    int32_t count = 0;
    {
        testing::AllocationFailure failure;
        count = EmulonGetValues(handle, values.data(), nullptr, nullptr, nullptr, nullptr, 1000);
    }
    EXPECT_EQ(count, 10);
    EXPECT_NE(values[2], 0);
}

// Unlike a read of 0 samples, a read with no channel enabled does not use up the elapsed time: the
// same 100 ms give 10 values once the channel is on again, without another advance.
TEST_F(StreamingTest, ReadWithoutAnEnabledChannelLeavesTheLastReadTick) {
    const int16_t handle = streamingUnit(10, 10, 0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 0, 1, EMULON_RANGE_5V), 1);
    tick.advance(100);
    EXPECT_EQ(read(handle, 1000).count, 0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_5V), 1);
    EXPECT_EQ(read(handle, 1000).count, 10);
}

}  // namespace
}  // namespace emulon
