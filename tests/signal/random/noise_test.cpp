/*
 * Checks statistically that noise addressed by key and position spreads evenly over 0 to 32767 and
 * is unrelated between neighbouring positions or keys. drawsOf collects a run of values for one
 * key, and the tests bin that run, correlate it at several lags or compare it with another key's
 * run. The draws repeat exactly, so a bound that holds once keeps holding until the generator
 * itself changes.
 */
#include "signal/random/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace emulon {
namespace {

constexpr int32_t kDraws = 1 << 18;
constexpr int32_t kBins = 32;

// Noise from a fixed key is fixed: these tests are deterministic.
std::vector<int32_t> drawsOf(NoiseKey key, uint64_t first) {
    std::vector<int32_t> draws(kDraws);
    for (int32_t i = 0; i < kDraws; ++i) draws[i] = noiseAt(key, first + static_cast<uint64_t>(i));
    return draws;
}

// Pearson correlation of a[i + lag] with b[i], built from sums over the n overlapping pairs. lag
// must stay below a.size(), b needs at least n values, and a constant input leaves a zero variance
// to divide by.
double correlation(const std::vector<int32_t>& a, const std::vector<int32_t>& b, size_t lag) {
    double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
    const size_t n = a.size() - lag;
    for (size_t i = 0; i < n; ++i) {
        const double x = a[i + lag];
        const double y = b[i];
        sa += x;
        sb += y;
        sab += x * y;
        saa += x * x;
        sbb += y * y;
    }
    const double cov = sab / n - (sa / n) * (sb / n);
    return cov / std::sqrt((saa / n - (sa / n) * (sa / n)) * (sbb / n - (sb / n) * (sb / n)));
}

TEST(Noise, IsUniformOverFifteenBitsAtEveryStretchOfPositions) {
    // From zero, across the 2^32 boundary where the stream word changes, and near the end.
    for (const uint64_t first : {uint64_t{0}, (uint64_t{1} << 32) - kDraws / 2, ~uint64_t{0} - kDraws}) {
        SCOPED_TRACE(first);
        const std::vector<int32_t> draws = drawsOf(0x5EED, first);
        std::vector<int32_t> bins(kBins, 0);
        int32_t lowest = 32767;
        int32_t highest = 0;
        for (const int32_t draw : draws) {
            ASSERT_GE(draw, 0);
            ASSERT_LE(draw, 32767);
            // Each bin takes 1024 neighbouring values: 32767 * 32 / 32768 gives 31, the last bin.
            ++bins[draw * kBins / 32768];
            lowest = std::min(lowest, draw);
            highest = std::max(highest, draw);
        }
        double chiSquare = 0;
        const double expected = static_cast<double>(kDraws) / kBins;
        for (const int32_t count : bins) chiSquare += (count - expected) * (count - expected) / expected;
        EXPECT_LT(chiSquare, 70.0);  // 31 degrees of freedom: p < 1e-4
        // 2^18 draws over 2^15 values give 8 draws per value on average, so a run without 0, 1 or
        // 2 is wildly unlikely.
        EXPECT_LE(lowest, 2);
        EXPECT_GE(highest, 32765);
    }
}

TEST(Noise, NeighbouringPositionsAndKeysAreUncorrelated) {
    const std::vector<int32_t> a = drawsOf(1, 0);
    const std::vector<int32_t> b = drawsOf(2, 0);
    // 4 / sqrt(n): four standard errors of an independent pair.
    const double bound = 4.0 / std::sqrt(static_cast<double>(kDraws));
    for (const size_t lag : {1, 2, 7, 1000}) {
        EXPECT_LT(std::fabs(correlation(a, a, lag)), bound) << "lag " << lag;
        EXPECT_LT(std::fabs(correlation(a, b, lag)), bound) << "keys 1, 2 at lag " << lag;
    }
    EXPECT_LT(std::fabs(correlation(a, b, 0)), bound);
}

TEST(Noise, DependsOnlyOnKeyAndPosition) {
    EXPECT_EQ(noiseAt(42, 123456789), noiseAt(42, 123456789));
    const NoiseStream stream = noiseStream(42, 5);
    // The stream number is the upper 32 bits of the position, the value's index the lower 32.
    EXPECT_EQ(noiseValue(stream, 77), noiseAt(42, (uint64_t{5} << 32) + 77));
    EXPECT_NE(drawsOf(42, 0), drawsOf(43, 0));
}

}  // namespace
}  // namespace emulon
