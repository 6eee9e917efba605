// A timed recording as a signal source: its values at the unit's instants,
// and its trigger search against the sample-by-sample reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "signal/timed/timed_source.h"

namespace emulon {
namespace {

std::shared_ptr<const std::vector<float>> shared(std::vector<float> values) {
    return std::make_shared<const std::vector<float>>(std::move(values));
}

TimedPlayback at(double rate) {
    TimedPlayback playback{};
    playback.sampleRate = rate;
    playback.originSeconds = 100.0;
    return playback;
}

TEST(TimedSource, InterpolatesLinearlyAndLoopsFromTheUnitsTimeZero) {
    // 4 samples at 1 kHz: one loop every 4 ms from the origin at 100 s.
    const TimedSource source(shared({0.0f, 1.0f, 3.0f, -1.0f}), at(1000.0));
    std::vector<float> out(10);
    source.fill(100.0, 2000.0f, 10, true, out.data());
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 1.0f, -1.0f, -0.5f, 0.0f, 0.5f}));
    // Before the origin the tick counter has wrapped: the loop goes on.
    source.fill(100.0 + 0.001, 1000.0f, 3, true, out.data());
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3), (std::vector<float>{1.0f, 3.0f, -1.0f}));
}

TEST(TimedSource, TakesScaleOffsetSpeedAndStartAndAcCouplingRemovesTheMean) {
    TimedPlayback playback = at(1000.0);
    playback.scale = 2.0f;
    playback.offset = 0.5f;
    playback.speed = 0.5;   // the recording runs at half the unit's pace
    playback.start = 0.002;  // its 3rd sample at the unit's time 0
    const TimedSource source(shared({0.0f, 1.0f, 3.0f, -1.0f}), playback);
    std::vector<float> out(4);
    source.fill(100.0, 1000.0f, 4, true, out.data());
    EXPECT_EQ(out, (std::vector<float>{6.5f, 2.5f, -1.5f, -0.5f}));
    // The mean of the samples is 0.75: AC coupling takes 2 x 0.75 + 0.5 away.
    source.fill(100.0, 1000.0f, 4, false, out.data());
    EXPECT_EQ(out, (std::vector<float>{4.5f, 0.5f, -3.5f, -2.5f}));
    EXPECT_EQ(source.meanVolts(), 2.0);
}

TEST(TimedSource, ConvertsToCountsAsTheConverterDoesAndClips) {
    const TimedSource source(shared({0.0f, 0.5f, 1.0f, -1.5f}), at(1000.0));
    const CountScale scale{1.0f, 128, 256, -32768, 32767};
    std::vector<int16_t> counts(4);
    EXPECT_TRUE(source.fillCounts(100.0, 1000.0f, 4, true, scale, counts.data()));
    EXPECT_EQ(counts, (std::vector<int16_t>{0, 16384, 32767, -32768}));
}

// A recording of n samples: a noisy sine over `periods` periods.
std::vector<float> noisySine(std::size_t n, double periods, uint32_t seed) {
    std::vector<float> values(n);
    uint32_t state = seed;
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = (state >> 8) / 16777216.0 - 0.5;
        values[i] = static_cast<float>(std::sin(6.283185307179586 * periods * i / n) + 0.05 * noise);
    }
    return values;
}

struct SearchCase {
    const char* what;
    float sampleRate;  // of the capture; the recording's is 1 MHz
    float threshold;
    float hysteresis;
    bool rising;
    int16_t delay;
    bool dcCoupled;
};

TEST(TimedSource, TheFastSearchFindsWhatTheSampleBySampleOneFinds) {
    TimedPlayback playback = at(1e6);
    playback.offset = 0.25f;
    const TimedSource source(shared(noisySine(20000, 7.0, 11)), playback);
    const SearchCase cases[] = {
        {"rising at the file's rate", 1e6f, 0.5f, 0.02f, true, 0, true},
        {"falling with a delay", 1e6f, 0.0f, 0.05f, false, 30, true},
        {"a fast unit", 1.7e7f, 0.9f, 0.01f, true, -20, true},
        {"a slow unit", 3.3e4f, -0.5f, 0.1f, true, 0, true},
        {"AC coupled", 1e6f, 0.0f, 0.0f, true, 0, false},
        {"a level never reached", 1e6f, 2.0f, 0.01f, true, 0, true},
        {"a band never left", 1e6f, 1.0f, 3.0f, true, 0, true},
        {"a band crossed by the noise, a level never reached", 1e6f, 1.4f, 0.2f, true, 0, true},
        {"the same on a fast unit", 1.3e7f, 1.4f, 0.2f, true, 0, true},
    };
    for (const SearchCase& c : cases) {
        for (uint32_t armTick : {100000u, 100123u, 250777u}) {
            const TriggerRequest request{true, 0, c.rising, c.delay, armTick, c.sampleRate, 1000,
                                         c.threshold, c.hysteresis, true};
            const std::atomic<bool> wanted{true};
            SeededSearchRandom fastRandom(armTick);
            SeededSearchRandom slowRandom(armTick);
            const TriggerOutcome fast = source.search(request, c.dcCoupled, fastRandom, wanted);
            const TriggerOutcome slow = source.searchSampleBySample(request, c.dcCoupled, slowRandom, wanted);
            EXPECT_EQ(fast.triggered, slow.triggered) << c.what << " at " << armTick;
            EXPECT_EQ(fast.startTime, slow.startTime) << c.what << " at " << armTick;
        }
    }
}

// Values on a grid that holds both levels exactly, walked at the file's rate
// (every sample a recorded one): the pairs that end on the threshold, where
// the level flag's history decides, come up again and again.
TEST(TimedSource, TheFastSearchAgreesWhereSamplesLieExactlyOnTheLevels) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::vector<float> grid(5000);
        uint32_t state = seed;
        int level = 2;
        for (float& value : grid) {
            state = state * 1664525u + 1013904223u;
            level = std::min(4, std::max(2, level + static_cast<int>((state >> 16) % 3) - 1));
            // Long stays above the band (passed as out of its reach), now and then a drop
            // to 0 V whose next sample lies exactly on the threshold.
            const bool drop = (state >> 25) == 0;
            if (drop) level = 2;
            value = drop ? 0.0f : static_cast<float>(level) * 0.25f;
        }
        const TimedSource source(shared(grid), at(1e6));
        const TriggerRequest request{true, 0, true, 0, 100000, 1e6f, 100, 0.5f, 0.25f, false};
        const std::atomic<bool> wanted{true};
        SeededSearchRandom fast(seed);
        SeededSearchRandom slow(seed);
        const TriggerOutcome a = source.search(request, true, fast, wanted);
        const TriggerOutcome b = source.searchSampleBySample(request, true, slow, wanted);
        EXPECT_EQ(a.triggered, b.triggered) << seed;
        EXPECT_EQ(a.startTime, b.startTime) << seed;
    }
}

// Noise about the band level for a long while, then a pulse through the
// threshold: the band flag, unknown over the noise, is worked out backwards.
TEST(TimedSource, TheFastSearchAgreesOnAPulseAfterNoiseAboutTheBand) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::vector<float> values(30000);
        uint32_t state = seed;
        // At the start of a block of extremes, after a block between the levels.
        const std::size_t pulse = (300 + seed) * TimedSource::kBlockIntervals;
        for (std::size_t i = 0; i < values.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            const float noise = static_cast<float>((state >> 8) % 1000) / 1000.0f * 0.2f - 0.1f;
            // Now and then exactly on the band level, where only the pair before decides.
            const float level = (state >> 29) == 0 ? 0.25f : 0.25f + noise;
            values[i] = i >= pulse && i < pulse + 40 ? 2.0f : level;
        }
        // Before the pulse, steps of four equal samples (so that between them
        // the values are exact at any instant): 0.1 V, then 0.2 V below the band
        // or 0.3 V above it, then the band level itself, then 0.3 V up to the
        // pulse. The last pair below the band ends exactly on its level.
        for (std::size_t i = pulse - 80; i < pulse; ++i) {
            const std::size_t step = (i - (pulse - 80)) / 4;
            values[i] = step == 0 ? 0.1f : step == 1 ? (seed % 2 == 0 ? 0.2f : 0.3f) : step == 2 ? 0.25f : 0.3f;
        }
        const TimedSource source(shared(values), at(1e6));
        for (const float rate : {1e6f, 4.1e6f}) {
            const TriggerRequest request{true, 0, true, 10, 100000 + seed, rate, 200, 1.0f, 0.75f, false};
            const std::atomic<bool> wanted{true};
            SeededSearchRandom fast(seed);
            SeededSearchRandom slow(seed);
            const TriggerOutcome a = source.search(request, true, fast, wanted);
            const TriggerOutcome b = source.searchSampleBySample(request, true, slow, wanted);
            EXPECT_EQ(a.triggered, b.triggered) << seed << " at " << rate;
            EXPECT_EQ(a.startTime, b.startTime) << seed << " at " << rate;
        }
    }
}

// Every count of a read is the converter's count of the volts fill gives,
// over reads that wrap the loop and end on its last interval.
TEST(TimedSource, CountsAreTheConvertersCountsOfTheVolts) {
    std::vector<float> values(1000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(std::sin(0.37 * i) * 2.5);
    TimedPlayback playback = at(1e6);
    playback.scale = 0.7f;
    playback.offset = 0.3f;
    const TimedSource source(shared(values), playback);
    const CountScale scale{2.0f, 128, 256, -32768, 32767};
    for (const float rate : {1e6f, 3.3e6f, 0.61e6f}) {
        for (const bool dc : {true, false}) {
            std::vector<float> volts(7000);
            std::vector<int16_t> counts(7000);
            source.fill(100.0004, rate, 7000, dc, volts.data());
            const bool clipped = source.fillCounts(100.0004, rate, 7000, dc, scale, counts.data());
            bool expectedClip = false;
            for (std::size_t i = 0; i < volts.size(); ++i) {
                const float v = volts[i];
                int16_t expected = 0;
                if (v >= 2.0f) {
                    expected = 32767, expectedClip = true;
                } else if (v <= -2.0f) {
                    expected = -32768, expectedClip = true;
                } else {
                    expected = static_cast<int16_t>(static_cast<int32_t>(std::floor(static_cast<float>(v * 128.0 / 2.0))) * 256);
                }
                ASSERT_EQ(counts[i], expected) << rate << " " << dc << " at " << i;
            }
            EXPECT_EQ(clipped, expectedClip);
        }
    }
}

// A step so small that its window has no end (a fuzzed CSV's rate of
// 3e-22 Hz once made a pass stand still at the window's last sample).
TEST(TimedSource, APassWhoseStepRoundsAwayStillEnds) {
    for (const double rate : {3.3e-22, 1e-3}) {
        TimedPlayback playback{};
        playback.sampleRate = rate;
        const TimedSource source(shared({0.0f, 0.4f}), playback);
        const TriggerRequest request{true, 0, true, 0, 1000, 1e9f, 100, 0.0f, 0.001f, true};
        const std::atomic<bool> wanted{true};
        SeededSearchRandom random(3);
        const TriggerOutcome outcome = source.search(request, true, random, wanted);
        EXPECT_TRUE(std::isfinite(outcome.startTime)) << rate;
    }
}

// The trigger point lies on the recording's own edge.
TEST(TimedSource, TheTriggerFallsOnTheRecordingsEdge) {
    std::vector<float> step(100000, -1.0f);
    for (std::size_t i = 61234; i < 90000; ++i) step[i] = 1.0f;
    const TimedSource source(shared(step), at(1e6));
    const TriggerRequest request{true, 0, true, 0, 100000, 1e6f, 500, 0.0f, 0.01f, false};
    const std::atomic<bool> wanted{true};
    SeededSearchRandom random(5);
    const TriggerOutcome outcome = source.search(request, true, random, wanted);
    ASSERT_TRUE(outcome.triggered);
    // The first sample at or above 0 lies within one sample after the edge's start.
    const double position = source.positionAt(outcome.startTime);
    EXPECT_GE(position, 61233.5);
    EXPECT_LE(position, 61234.0);
}

}  // namespace
}  // namespace emulon
