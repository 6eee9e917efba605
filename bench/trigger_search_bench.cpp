// CPU of one trigger-search pass, called directly on this thread: the fast
// search beside the sample-by-sample one where that is affordable.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <random>

#include "signal/trigger/trigger_search.h"

namespace {

using emulon::SignalSnapshot;
using emulon::TriggerRequest;

struct SearchCase {
    const char* name;
    int32_t waveType;
    float frequency;
    float sampleRate;
    float threshold;
    float hysteresis;
    bool affordableReference;  // the plain pass ends within a second
};

// 1 V signals, rising through the threshold; 10 mV of hysteresis holds the
// band apart from the threshold's noise, 1 mV lets the two overlap.
const SearchCase kCases[] = {
    {"sine 1 kHz, 1 GS/s", emulon::WaveSine, 1000.0f, 1e9f, 0.0f, 0.01f, true},
    {"sine 10 Hz, 1 GS/s", emulon::WaveSine, 10.0f, 1e9f, 0.0f, 0.01f, false},
    {"sine 1 Hz, 1 GS/s", emulon::WaveSine, 1.0f, 1e9f, 0.0f, 0.01f, false},
    {"sine 0.01 Hz, 1 GS/s", emulon::WaveSine, 0.01f, 1e9f, 0.0f, 0.01f, false},
    {"sine 1 Hz, 1 GS/s, bands overlapping", emulon::WaveSine, 1.0f, 1e9f, 0.0f, 0.001f, false},
    {"sine 1 kHz, ETS 20 cycles (20 GS/s)", emulon::WaveSine, 1000.0f, 2e10f, 0.0f, 0.01f, true},
    {"stored wave 1, 1 kHz, 1 GS/s", emulon::WaveStored1, 1000.0f, 1e9f, 0.7f, 0.01f, true},
    {"threshold never reached, 1 Hz, 1 GS/s", emulon::WaveSine, 1.0f, 1e9f, 1.5f, 0.01f, false},
};

TriggerRequest requestAt(const SearchCase& c, uint32_t armTick) {
    return {true, 0, true, 0, armTick, c.sampleRate, 1000, c.threshold, c.hysteresis, false};
}

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The fast search's CPU per pass, and where the sample-by-sample pass is
// affordable, that pass's CPU measured in the same run and the ratio of the two.
void BM_TriggerSearch(benchmark::State& state) {
    const SearchCase& c = kCases[state.range(0)];
    state.SetLabel(c.name);
    const SignalSnapshot signal{{true, c.waveType, 1.0f, 0.0f, true}, c.frequency};
    const std::atomic<bool> wanted{true};
    emulon::SeededSearchRandom random(7);
    // A new arm time each pass, so passes start at every phase.
    uint32_t armTick = 1000;
    int64_t triggered = 0;
    const double fastBegin = cpuSeconds();
    for (auto _ : state) {
        const auto outcome = emulon::searchTrigger(signal, requestAt(c, armTick += 37), random, wanted);
        triggered += outcome.triggered ? 1 : 0;
        benchmark::DoNotOptimize(outcome);
    }
    const double fastUs = (cpuSeconds() - fastBegin) / static_cast<double>(state.iterations()) * 1e6;
    state.counters["triggered"] =
        benchmark::Counter(static_cast<double>(triggered), benchmark::Counter::kAvgIterations);
    if (!c.affordableReference) return;
    constexpr int kReferencePasses = 5;
    const double begin = cpuSeconds();
    for (int i = 0; i < kReferencePasses; ++i) {
        benchmark::DoNotOptimize(
            emulon::searchTriggerSampleBySample(signal, requestAt(c, armTick += 37), random, wanted));
    }
    const double referenceUs = (cpuSeconds() - begin) / kReferencePasses * 1e6;
    state.counters["sample_by_sample_us"] = referenceUs;
    state.counters["x_faster"] = referenceUs / fastUs;
}
BENCHMARK(BM_TriggerSearch)
    ->DenseRange(0, static_cast<int64_t>(sizeof kCases / sizeof kCases[0]) - 1)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// The slowest of many passes over configurations drawn at random (a fixed
// list): every wave type, both directions and couplings, 0.01 Hz to 10 kHz,
// 10 kS/s to 20 GS/s, thresholds across the signal, hysteresis from none to a
// tenth of the amplitude, and any trigger delay.
void BM_TriggerSearchSlowestOfMany(benchmark::State& state) {
    constexpr int kConfigurations = 2000;
    const std::atomic<bool> wanted{true};
    double slowestUs = 0.0;
    for (auto _ : state) {
        std::mt19937_64 draw(12345);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < kConfigurations; ++i) {
            const auto waveType = static_cast<int32_t>(draw() % 9);
            const auto frequency = static_cast<float>(std::pow(10.0, -2.0 + 6.0 * unit(draw)));
            const auto sampleRate = static_cast<float>(std::pow(10.0, 4.0 + 6.3 * unit(draw)));
            const auto amplitude = static_cast<float>(std::pow(10.0, -2.0 + 3.0 * unit(draw)));
            const auto offset = static_cast<float>((unit(draw) - 0.5) * amplitude);
            const bool stored = waveType >= emulon::WaveStored1;
            const auto threshold = static_cast<float>((unit(draw) * 2.4 - 1.2) * amplitude + (stored ? 0.7 : 0.0));
            const auto hysteresis =
                static_cast<float>(draw() % 5 == 0 ? 0.0 : amplitude * std::pow(10.0, -5.0 + 4.0 * unit(draw)));
            const bool rising = draw() % 2 == 0;
            const bool dcCoupled = draw() % 2 == 0;
            const auto delay = static_cast<int16_t>(static_cast<int>(draw() % 201) - 100);
            const auto armTick = static_cast<uint32_t>(draw() % 100000000u);
            const SignalSnapshot signal{{true, waveType, amplitude, offset, dcCoupled}, frequency};
            const TriggerRequest request{true,       0,    rising,    delay,      armTick,
                                         sampleRate, 1000, threshold, hysteresis, false};
            emulon::SeededSearchRandom random(static_cast<uint64_t>(i));
            const double begin = cpuSeconds();
            benchmark::DoNotOptimize(emulon::searchTrigger(signal, request, random, wanted));
            slowestUs = std::max(slowestUs, (cpuSeconds() - begin) * 1e6);
        }
    }
    state.counters["slowest_pass_us"] = slowestUs;
    state.counters["mean_pass_us"] =
        benchmark::Counter(static_cast<double>(kConfigurations),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TriggerSearchSlowestOfMany)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

}  // namespace
