// Captures and streams through the built library, in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "support/polling.h"

namespace emulon::testing {
namespace {

class AcquisitionThroughTheLibrary : public LibraryFixture {
protected:
    bool waitUntilReady(int16_t handle) const {
        // Any nonzero answer ends the wait, not just 1; the tests then rely on the calls that
        // follow to confirm the data.
        return eventually([&] { return api().ready(handle) != 0; });
    }
};

TEST_F(AcquisitionThroughTheLibrary, TriggeredSineCrossesWhereTheDelayPutsIt) {
    for (const int16_t direction : {EMULON_RISING, EMULON_FALLING}) {
        SCOPED_TRACE(direction);
        const int16_t handle = api().openUnit(0);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(api().setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_1V), 1);
        ASSERT_EQ(api().setSiggen(handle, 1, EMULON_CHANNEL_A, 1000.0f, 0.9f, 0.0f, EMULON_WAVE_SINE), 1);
        // Threshold 0 is the middle of the sine, and delay -50 puts half of the block before the
        // trigger, so the crossing falls in the middle of 1000 samples.
        ASSERT_EQ(api().setTrigger(handle, EMULON_CHANNEL_A, 0, direction, -50, 0), 1);
        ASSERT_EQ(api().runBlock(handle, 1000, 12, 1, nullptr), 1);
        ASSERT_TRUE(waitUntilReady(handle));
        std::vector<int16_t> values(1000);
        ASSERT_EQ(api().getValues(handle, values.data(), nullptr, nullptr, nullptr, nullptr, 1000), 1000);
        // The model interpolates its trigger: the crossing lies on sample 499.
        const int sign = direction == EMULON_RISING ? 1 : -1;
        EXPECT_LT(sign * values[498], 0);
        // Near zero this sine moves about 760 counts from one sample to the next, so 256 allows
        // for inexact values but not for a crossing that is a whole sample off.
        EXPECT_LE(std::abs(values[499]), 256);
        EXPECT_GT(sign * values[500], 0);
        EXPECT_EQ(api().closeUnit(handle), 1);
    }
}

TEST_F(AcquisitionThroughTheLibrary, StreamingDeliversTheElapsedSamples) {
    const int16_t handle = api().openUnit(10);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(api().setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_5V), 1);
    ASSERT_EQ(api().setSiggen(handle, 1, EMULON_CHANNEL_A, 2.0f, 2.0f, 0.0f, EMULON_WAVE_SINE), 1);
    // Taken before the stream starts, so the measured time cannot be shorter than the stream's and
    // the upper limit below holds.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(api().runStreaming(handle, 1, 0, 0), 1);
    // Far more room than the 20 or so values that gather between reads, so the buffer does not
    // limit the count.
    std::vector<int32_t> times(10000);
    std::vector<int16_t> values(10000);
    int64_t received = 0;
    // Starting at -1 lets a first time of 0 pass, and keeping the value across reads checks the
    // order between blocks too.
    int32_t lastTime = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int32_t count = api().getTimesAndValues(handle, times.data(), values.data(), nullptr, nullptr, nullptr,
                                                      nullptr, EMULON_TIME_MS, 10000);
        ASSERT_GE(count, 0);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_GT(times[i], lastTime);  // times only move on
            lastTime = times[i];
        }
        received += count;
    }
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // One value per whole millisecond; each read drops the part of an interval it started in.
    EXPECT_LE(received, elapsedMs + 2);
    // Deliberately loose, since the reads lose parts of intervals and sleeps may overrun: after
    // 500 ms, anything from 250 to 502 values passes.
    EXPECT_GE(received, elapsedMs / 2);
    EXPECT_EQ(api().closeUnit(handle), 1);
}

}  // namespace
}  // namespace emulon::testing
