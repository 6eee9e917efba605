#include "signal/trigger/trigger_odds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "signal/waveform.h"

namespace emulon {
namespace {

// The search over all draws that the cut is computed instead of: the first
// draw past the level, by bisection.
int32_t bisectedCut(double clean, float amplitude, float level, bool orEqual) {
    int32_t low = 0;
    int32_t high = kDraws;
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        const float value = withNoise(clean, amplitude, middle);
        if (orEqual ? value > level : value >= level) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

TEST(NoisyCut, IsTheFirstDrawPastTheLevelAsABisectionFindsIt) {
    // Levels inside and beyond the noise band; small amplitudes over large
    // offsets, where a single-precision step spans thousands of draws, and
    // levels on the very values a draw gives.
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 40000; ++trial) {
        const auto amplitude = static_cast<float>(std::pow(10.0, -3.0 + 5.0 * unit(random)));
        const double clean = (unit(random) - 0.5) * (trial % 4 == 0 ? 200.0 : 2.0 * amplitude);
        const double noise = static_cast<double>(amplitude) * kNoiseFraction;
        float level = static_cast<float>(clean + (unit(random) * 1.4 - 0.2) * noise);
        if (trial % 5 == 0) level = withNoise(clean, amplitude, static_cast<int32_t>(random() % kDraws));
        for (const bool orEqual : {false, true}) {
            ASSERT_EQ(firstDrawPast(clean, amplitude, level, orEqual), bisectedCut(clean, amplitude, level, orEqual))
                << "clean " << clean << " amplitude " << amplitude << " level " << level << " orEqual " << orEqual;
        }
    }
}

}  // namespace
}  // namespace emulon
