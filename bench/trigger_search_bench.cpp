// CPU of one trigger-search pass, called directly on this thread: the fast
// search beside the sample-by-sample one where that is affordable.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <ctime>

#include "signal/trigger_search.h"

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

}  // namespace
