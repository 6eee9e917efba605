// Seeded units: the same calls give the same counts, streams the same values
// at the same positions, and the noise keeps its distribution.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "support/polling.h"
#include "support/unit_fixture.h"

namespace emulon {
namespace {

using testing::eventually;

constexpr int16_t kZT9B = 0;
constexpr int16_t kZT7QA = 2;

class SeededRunsTest : public testing::UnitFixtureOnFakeTick {
protected:
    // Opens a unit with a seed, channel A DC on 2 V with a sine of 1.5 V.
    int16_t openSeeded(uint64_t seed, int16_t model = kZT9B, float frequency = 1000.0f) {
        const int16_t handle = open(model);
        unit(handle).setSeed(UnitSeed{seed, handle});
        EXPECT_EQ(EmulonSetChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V), 1);
        EXPECT_EQ(EmulonSetSiggen(handle, 1, EMULON_CHANNEL_A, frequency, 1.5f, 0.0f, EMULON_WAVE_SINE), 1);
        return handle;
    }

    // A block capture on the fake clock, read once it is ready.
    std::vector<int16_t> capture(int16_t handle, int32_t samples) {
        std::vector<int16_t> values(static_cast<std::size_t>(samples));
        EXPECT_EQ(EmulonRunBlock(handle, samples, 8, 1, nullptr), 1);
        EXPECT_TRUE(eventually([&] {
            tick.advance(1);
            return EmulonReady(handle) == 1;
        }));
        EXPECT_EQ(EmulonGetValues(handle, values.data(), nullptr, nullptr, nullptr, nullptr, samples), samples);
        return values;
    }

    // Two triggered captures and an untriggered one.
    std::vector<int16_t> session(uint64_t seed, uint32_t startTick) {
        tick.set(startTick);
        const int16_t handle = openSeeded(seed);
        EXPECT_EQ(EmulonSetTrigger(handle, EMULON_CHANNEL_A, 0, EMULON_RISING, -50, 0), 1);
        std::vector<int16_t> all = capture(handle, 3000);
        const std::vector<int16_t> second = capture(handle, 3000);
        all.insert(all.end(), second.begin(), second.end());
        EXPECT_EQ(EmulonSetTrigger(handle, EMULON_TRIGGER_NONE, 0, 0, 0, 0), 1);
        const std::vector<int16_t> untriggered = capture(handle, 3000);
        all.insert(all.end(), untriggered.begin(), untriggered.end());
        EXPECT_EQ(EmulonCloseUnit(handle), 1);
        return all;
    }
};

TEST_F(SeededRunsTest, TheSameCallsGiveTheSameCountsWheneverTheyAreMade) {
    const std::vector<int16_t> first = session(7, 100000);
    EXPECT_EQ(session(7, 86400000), first);  // a day later on the tick counter
    EXPECT_NE(session(8, 100000), first);
}

TEST_F(SeededRunsTest, ABlockReadTwiceReadsTheSameCapture) {
    const int16_t handle = openSeeded(3);
    const std::vector<int16_t> values = capture(handle, 1000);
    std::vector<int16_t> again(1000);
    ASSERT_EQ(EmulonGetValues(handle, again.data(), nullptr, nullptr, nullptr, nullptr, 1000), 1000);
    EXPECT_EQ(again, values);
    // The next capture is another run, with a signal and noise of its own.
    EXPECT_NE(capture(handle, 1000), values);
}

TEST_F(SeededRunsTest, StreamsGiveTheSameValueAtTheSamePositionHoweverTheyAreRead) {
    // Values by their time in the stream, gathered by reads after each pause.
    const auto stream = [&](int16_t intervalMs, std::initializer_list<uint32_t> pauses) {
        // 12 bits on 2 V: the noise, up to 3.75 mV, spans several steps.
        const int16_t handle = openSeeded(11, kZT7QA, 7.3f);
        EXPECT_EQ(EmulonRunStreaming(handle, intervalMs, 0, 0), 1);
        std::map<int32_t, int16_t> byTime;
        for (const uint32_t pause : pauses) {
            tick.advance(pause);
            int32_t times[512];
            int16_t values[512];
            const int32_t n =
                EmulonGetTimesAndValues(handle, times, values, nullptr, nullptr, nullptr, nullptr, 0, 512);
            for (int32_t i = 0; i < n; ++i) byTime[times[i]] = values[i];
        }
        EXPECT_EQ(EmulonCloseUnit(handle), 1);
        return byTime;
    };
    for (const int16_t interval : {1, 3}) {
        SCOPED_TRACE(interval);
        const std::map<int32_t, int16_t> inSteps = stream(interval, {7, 13, 40, 100});
        tick.advance(12345);
        const std::map<int32_t, int16_t> atOnce = stream(interval, {160});
        int32_t common = 0;
        for (const auto& [time, value] : atOnce) {
            const auto found = inSteps.find(time);
            if (found == inSteps.end()) continue;
            ++common;
            EXPECT_EQ(found->second, value) << "at " << time << " ms";
        }
        EXPECT_GE(common, 20);
    }
}

TEST_F(SeededRunsTest, SeededNoiseIsUniformFromZeroToAQuarterPercentOfTheAmplitude) {
    // A constant 0 V of amplitude 10 V: the noise alone, up to 25 mV, seen by
    // a 12-bit converter on 50 mV in steps of about 24 uV.
    const int16_t handle = open(kZT7QA);
    unit(handle).setSeed(UnitSeed{2024, handle});
    ASSERT_EQ(EmulonSetChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_50MV), 1);
    ASSERT_EQ(EmulonSetSiggen(handle, 1, EMULON_CHANNEL_A, 0.0f, 10.0f, 0.0f, EMULON_WAVE_SINE), 1);
    constexpr int32_t kSamples = 200000;
    std::vector<int16_t> counts(kSamples);
    ASSERT_EQ(EmulonRunBlock(handle, kSamples, 10, 1, nullptr), 1);
    ASSERT_TRUE(eventually([&] {
        tick.advance(100);
        return EmulonReady(handle) == 1;
    }));
    ASSERT_EQ(EmulonGetValues(handle, counts.data(), nullptr, nullptr, nullptr, nullptr, kSamples), kSamples);

    // 25 mV of the 50 mV full scale is half the positive counts.
    constexpr double kTop = 32768.0 / 2;
    constexpr int kBins = 16;
    std::vector<int32_t> bins(kBins, 0);
    for (const int16_t count : counts) {
        ASSERT_GE(count, 0);
        ASSERT_LE(count, kTop + 16);
        ++bins[std::min(kBins - 1, static_cast<int>(count / (kTop / kBins)))];
    }
    // Chi-square with 15 degrees of freedom: 37.7 is its 0.1 % point. The
    // seed is fixed, so the outcome is too.
    const double expected = static_cast<double>(kSamples) / kBins;
    double chiSquare = 0.0;
    for (const int32_t observed : bins) chiSquare += (observed - expected) * (observed - expected) / expected;
    EXPECT_LT(chiSquare, 37.7);
}

}  // namespace
}  // namespace emulon
