// The fast trigger search against the sample-by-sample one: over many seeded
// passes both must give the same distribution of outcomes. Each comparison is
// a test at the 0.001 level on a fixed list of seeds, so it never flakes; a
// fault in the skipping shows as a shifted or reshaped distribution.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "signal/trigger/trigger_search.h"

namespace emulon {
namespace {

// Two-sample Kolmogorov-Smirnov at 0.001: D must stay below c sqrt(2 / n).
constexpr double kKolmogorovCritical = 1.949;
// Two proportions at 0.001, two-sided.
constexpr double kNormalCritical = 3.291;

struct Case {
    const char* name;
    int32_t waveType;
    float frequency;
    float amplitude;
    float offset;
    float sampleRate;
    uint32_t armTick;
    int32_t sampleCount;
    bool rising;
    float threshold;
    float hysteresis;
    int passes;
    bool recorded = false;  // replays kRamp in place of the wave type
};

// A recorded ramp from -1 V to 1 V in 1000 steps of 2 mV, each held for
// 5000 samples at 1 Hz and 5 MS/s: the noise decides on which of a few steps
// the trigger fires.
const std::vector<float> kRamp = [] {
    std::vector<float> volts(1000);
    for (size_t i = 0; i < volts.size(); ++i) volts[i] = -1.0f + 0.002f * static_cast<float>(i);
    return volts;
}();

// At 100 V a 0.01 V signal's noise spans a few single-precision steps, so a
// sample lies exactly on a level about a third of the time.
constexpr float kUlp = 0x1p-17f;

// Waves at 1 Hz and 5 MS/s have noise bands of about 2000 samples where they
// cross a level; each pass starts about 20,000 samples before the crossing
// (the sine's rise through 0 V at 1 s, its fall at 0.5 s, the triangle's rise
// through 0.5 V at 0.375 s, the first stored wave's step onto 721 mV some
// 11,000 samples after 3 ms, where noise decides the sample). Constant signals (frequency 0) give every sample
// the same odds, and their one-block window ends before the trigger in about
// half of the passes.
const Case kCases[] = {
    {"sine, no hysteresis", WaveSine, 1.0f, 1.0f, 0.0f, 5e6f, 998, 1000, true, 0.0f, 0.0f, 400},
    {"sine, bands overlapping", WaveSine, 1.0f, 1.0f, 0.0f, 5e6f, 998, 1000, true, 0.0f, 0.001f, 400},
    {"sine, bands apart", WaveSine, 1.0f, 1.0f, 0.0f, 5e6f, 998, 1000, true, 0.002f, 0.004f, 400},
    {"sine, falling", WaveSine, 1.0f, 1.0f, 0.0f, 5e6f, 498, 1000, false, 0.0f, 0.001f, 400},
    {"triangle", WaveTriangle, 1.0f, 1.0f, 0.0f, 5e6f, 372, 1000, true, 0.5f, 0.001f, 400},
    {"stored wave", WaveStored1, 1.0f, 1.0f, 0.6951f, 5e6f, 3, 1000, true, 0.7232f, 0.01f, 400},
    {"recording", WaveSine, 1.0f, 1.0f, 0.0f, 5e6f, 498, 1000, true, 0.0f, 0.001f, 400, true},
    {"constant, no hysteresis", WaveSine, 0.0f, 1.0f, 0.0005f, 1.0f, 1000, 60, true, 0.00297f, 0.0f, 4000},
    {"constant, inside both bands", WaveSine, 0.0f, 1.0f, -0.0003f, 1.0f, 1000, 60, true, 0.0021f, 0.00235f, 4000},
    {"constant, often beyond the threshold", WaveSine, 0.0f, 1.0f, -0.0003f, 1.0f, 1000, 60, true, 0.00145f, 0.001725f,
     4000},
    {"constant, often exactly on the levels", WaveSine, 0.0f, 0.01f, 100.0f, 1.0f, 1000, 60, true, 100.0f + 2 * kUlp,
     kUlp, 4000},
    {"constant, falling, often exactly on the levels", WaveSine, 0.0f, 0.01f, 100.0f, 1.0f, 1000, 60, false,
     100.0f + kUlp, kUlp, 4000},
    {"constant, falling", WaveSine, 0.0f, 1.0f, 0.002f, 1.0f, 1000, 60, false, 0.00203f, 0.0f, 4000},
};

struct Outcomes {
    std::vector<double> starts;
    int triggered = 0;
};

using Search = TriggerOutcome (*)(const SignalSnapshot&, const TriggerRequest&, SearchRandom&,
                                  const std::atomic<bool>&);

Outcomes collect(const Case& c, Search search, uint64_t firstSeed) {
    SignalSnapshot signal{{true, c.waveType, c.amplitude, c.offset, true}, c.frequency};
    if (c.recorded) {
        signal.wave.recording = kRamp.data();
        signal.wave.recordingLength = static_cast<int32_t>(kRamp.size());
        signal.wave.offset = recordingMean(kRamp.data(), signal.wave.recordingLength);
        signal.wave.recordingLowest = kRamp.front();
        signal.wave.recordingHighest = kRamp.back();
    }
    const TriggerRequest request{true,          0,           c.rising,     0,    c.armTick, c.sampleRate,
                                 c.sampleCount, c.threshold, c.hysteresis, false};
    const std::atomic<bool> wanted{true};
    Outcomes outcomes;
    for (int i = 0; i < c.passes; ++i) {
        SeededSearchRandom random(firstSeed + static_cast<uint64_t>(i));
        const TriggerOutcome outcome = search(signal, request, random, wanted);
        outcomes.starts.push_back(outcome.startTime);
        outcomes.triggered += outcome.triggered ? 1 : 0;
    }
    std::sort(outcomes.starts.begin(), outcomes.starts.end());
    return outcomes;
}

// The largest distance between the two empirical distribution functions.
double kolmogorovDistance(const std::vector<double>& a, const std::vector<double>& b) {
    size_t i = 0;
    size_t j = 0;
    double distance = 0.0;
    while (i < a.size() && j < b.size()) {
        const double point = std::min(a[i], b[j]);
        while (i < a.size() && a[i] <= point) ++i;
        while (j < b.size() && b[j] <= point) ++j;
        distance = std::max(distance, std::fabs(static_cast<double>(i) / a.size() - static_cast<double>(j) / b.size()));
    }
    return distance;
}

double proportionsZ(int a, int b, int n) {
    const double pooled = (a + b) / (2.0 * n);
    const double spread = std::sqrt(pooled * (1.0 - pooled) * 2.0 / n);
    return spread == 0.0 ? 0.0 : std::fabs(a - b) / static_cast<double>(n) / spread;
}

class TriggerSearchStatistics : public ::testing::TestWithParam<Case> {};

TEST_P(TriggerSearchStatistics, FastSearchIsDistributedAsTheSampleBySampleOne) {
    const Case& c = GetParam();
    // Different seeds for the two, so the comparison is between independent samples.
    const Outcomes fast = collect(c, searchTrigger, 1000);
    const Outcomes reference = collect(c, searchTriggerSampleBySample, 900000);
    EXPECT_LT(kolmogorovDistance(fast.starts, reference.starts), kKolmogorovCritical * std::sqrt(2.0 / c.passes));
    EXPECT_LT(proportionsZ(fast.triggered, reference.triggered, c.passes), kNormalCritical)
        << fast.triggered << " against " << reference.triggered << " of " << c.passes;
}

INSTANTIATE_TEST_SUITE_P(Cases, TriggerSearchStatistics, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             std::replace_if(
                                 name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                             return name;
                         });

}  // namespace
}  // namespace emulon
