#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "signal/data/stored_waveforms.h"
#include "signal/random/random.h"
#include "signal/waveform.h"

namespace emulon {
namespace {

// The trigger search passes over runs of samples on the strength of these
// bounds, so every sample of a run must lie within them.
TEST(SampleBounds, HoldEverySampleOfTheirPhaseRange) {
    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 4000; ++trial) {
        const Waveform wave{trial % 13 != 0, trial % 6 == 5 ? 11 : trial % 5,
                            static_cast<float>(0.01 + 9 * unit(random)), static_cast<float>(-3 + 6 * unit(random)),
                            trial % 3 == 0};
        // Starts near zero, near multiples of pi (the turns and the table's
        // wrap at 4 pi) and days into a capture.
        const double base = trial % 4 == 0 ? 1e9 * unit(random) : (trial % 9) * kPi / 2 - 1e-7 + 2e-7 * unit(random);
        const double span = trial % 5 == 0 ? 14.0 * unit(random) : std::pow(10.0, -8 + 8 * unit(random));
        SampleBounds bounds{};
        ASSERT_TRUE(sampleBounds(wave, base, base + span, &bounds));
        for (int k = 0; k <= 64; ++k) {
            const double phase = base + span * k / 64.0;
            const float value = synthesiseSample(wave, phase, 0.0, 0);
            ASSERT_GE(value, bounds.low) << "trial " << trial << " wave " << wave.waveType << " phase " << phase;
            ASSERT_LE(value, bounds.high) << "trial " << trial << " wave " << wave.waveType << " phase " << phase;
        }
    }
}

TEST(SampleBounds, HoldEveryEntryAStoredRunReads) {
    // Small amplitude, so the noise hides no neighbouring entry.
    std::mt19937 random(4837);
    const double entry = kFourPi / kStoredWaveformLength;
    for (int trial = 0; trial < 8000; ++trial) {
        const Waveform wave{true, WaveStored1 + trial % kStoredWaveCount, 0.01f, 0.5f, trial % 2 == 0};
        const int32_t first = static_cast<int32_t>(random() % kStoredWaveformLength);
        const int32_t length = 1 + static_cast<int32_t>(random() % 300);
        const double low = (first + 0.5) * entry + (trial % 3) * kFourPi;
        const double high = low + (length - 1) * entry;
        SampleBounds bounds{};
        ASSERT_TRUE(sampleBounds(wave, low, high, &bounds));
        for (int32_t k = 0; k < length; ++k) {
            const float value = synthesiseSample(wave, low + k * entry, 0.0, 0);
            ASSERT_GE(value, bounds.low) << "table " << storedTableIndex(wave.waveType) + 1 << " entry " << first + k;
            ASSERT_LE(value, bounds.high) << "table " << storedTableIndex(wave.waveType) + 1 << " entry " << first + k;
        }
    }
}

TEST(SampleBounds, AreTightAwayFromTheWaveformsTurns) {
    // A rising ramp between a quarter and a half period: -0.5 A to 0 V.
    const Waveform ramp{true, WaveRampUp, 2.0f, 0.0f, false};
    SampleBounds bounds{};
    ASSERT_TRUE(sampleBounds(ramp, kPi / 2, kPi, &bounds));
    EXPECT_NEAR(bounds.low, -1.0, 1e-3);
    EXPECT_NEAR(bounds.high, 0.005, 1e-3);  // the noise reaches 0.25 % of the amplitude
    // Table 3 steps to about 0.38 V at entry 1370 and spikes to 12 V at 2200.
    const Waveform stored{true, WaveStored3, 1.0f, 0.0f, true};
    const double entry = kFourPi / kStoredWaveformLength;
    ASSERT_TRUE(sampleBounds(stored, 1400 * entry, 2100 * entry, &bounds));
    EXPECT_GT(bounds.low, 0.3);
    EXPECT_LT(bounds.high, 0.5);
    ASSERT_TRUE(sampleBounds(stored, 1400 * entry, 2300 * entry, &bounds));
    EXPECT_GT(bounds.high, 11.9);
}

}  // namespace
// A pass ends at once where its levels lie outside this range, so no sample
// may lie outside it; and it must be tight enough that a level at a peak of
// the wave (a falling trigger at -A) counts as out of reach.
TEST(SampleRange, HoldsEverySampleAndMeetsThePeaksOfEachWave) {
    std::mt19937 random(20270103);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<float> recording(257);
    for (std::size_t i = 0; i < recording.size(); ++i) recording[i] = static_cast<float>(std::cos(0.1 * i) - 0.2);
    for (int trial = 0; trial < 3000; ++trial) {
        Waveform wave{trial % 17 != 0, trial % 11, static_cast<float>(0.01 + 9 * unit(random)),
                      static_cast<float>(-3 + 6 * unit(random)), trial % 3 == 0};
        if (trial % 23 == 0) {
            wave.recording = recording.data();
            wave.recordingLength = static_cast<int32_t>(recording.size());
            wave.recordingLowest = *std::min_element(recording.begin(), recording.end());
            wave.recordingHighest = *std::max_element(recording.begin(), recording.end());
        }
        const SampleRange range = sampleRange(wave);
        const double base = trial % 2 == 0 ? 1e9 * unit(random) : 0.0;
        const double step = 0.9999 * kPi / 64 + 1e-3 * unit(random);
        for (int32_t k = 0; k < 400; ++k) {
            const float value = synthesiseSample(wave, base, step, k);
            ASSERT_GE(value, range.lowest) << "trial " << trial << " wave " << wave.waveType;
            ASSERT_LE(value, range.highest) << "trial " << trial << " wave " << wave.waveType;
        }
    }
    // Peaks a sample reaches exactly: the square's two levels with no noise
    // and with all of it.
    const Waveform square{true, WaveSquare, 1.0f, 0.25f, true};
    const SampleRange range = sampleRange(square);
    EXPECT_EQ(range.lowest, withNoise(-1.0 + 0.25, 1.0f, 0));
    EXPECT_EQ(range.highest, withNoise(1.0 + 0.25, 1.0f, kRandomMax));
    const Waveform sine{true, WaveSine, 2.0f, 0.0f, false};
    EXPECT_EQ(sampleRange(sine).lowest, -2.0f);
}

}  // namespace emulon
