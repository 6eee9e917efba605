#include <gtest/gtest.h>

#include <random>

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
        // Starts near zero, near multiples of pi and days into a capture.
        const double base = trial % 4 == 0 ? 1e9 * unit(random) : (trial % 7) * kPi / 2 - 1e-7 + 2e-7 * unit(random);
        const double span = trial % 5 == 0 ? 7.0 * unit(random) : std::pow(10.0, -8 + 8 * unit(random));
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

TEST(SampleBounds, AreTightAwayFromTheWaveformsTurns) {
    // A rising ramp between a quarter and a half period: -0.5 A to 0 V.
    const Waveform ramp{true, WaveRampUp, 2.0f, 0.0f, false};
    SampleBounds bounds{};
    ASSERT_TRUE(sampleBounds(ramp, kPi / 2, kPi, &bounds));
    EXPECT_NEAR(bounds.low, -1.0, 1e-3);
    EXPECT_NEAR(bounds.high, 0.005, 1e-3);  // the noise reaches 0.25 % of the amplitude
    const Waveform stored{true, WaveStored1, 1.0f, 0.0f, true};
    EXPECT_FALSE(sampleBounds(stored, 0.0, 0.1, &bounds));
}

}  // namespace
}  // namespace emulon
