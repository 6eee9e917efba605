// CPU of one trigger-search pass, the fast search beside the sample-by-sample
// one where that is affordable, called directly on this thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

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

template <bool kFast>
void BM_TriggerSearch(benchmark::State& state) {
    const SearchCase& c = kCases[state.range(0)];
    state.SetLabel(c.name);
    if (!kFast && !c.affordableReference) {
        state.SkipWithError("the sample-by-sample pass takes too long here");
        return;
    }
    const SignalSnapshot signal{{true, c.waveType, 1.0f, 0.0f, true}, c.frequency};
    const std::atomic<bool> wanted{true};
    emulon::SeededSearchRandom random(7);
    uint32_t armTick = 1000;
    int64_t triggered = 0;
    for (auto _ : state) {
        // A new arm time each pass, so passes start at every phase.
        const TriggerRequest request{true, 0, true, 0, armTick, c.sampleRate, 1000, c.threshold, c.hysteresis, false};
        armTick += 37;
        const auto outcome = kFast ? emulon::searchTrigger(signal, request, random, wanted)
                                   : emulon::searchTriggerSampleBySample(signal, request, random, wanted);
        triggered += outcome.triggered ? 1 : 0;
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["triggered"] =
        benchmark::Counter(static_cast<double>(triggered), benchmark::Counter::kAvgIterations);
}

void allCases(benchmark::internal::Benchmark* benchmark) {
    for (int64_t i = 0; i < static_cast<int64_t>(sizeof kCases / sizeof kCases[0]); ++i) benchmark->Arg(i);
    benchmark->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
}
BENCHMARK_TEMPLATE(BM_TriggerSearch, true)->Apply(allCases)->Name("TriggerSearch/fast");
BENCHMARK_TEMPLATE(BM_TriggerSearch, false)->Apply(allCases)->Name("TriggerSearch/sample_by_sample");

}  // namespace
