// How fast the trigger search and the per-sample synthesis run.
#include <benchmark/benchmark.h>

#include "signal/signal_generator.h"
#include "signal/waveform.h"

namespace {

// One trigger-search pass over three periods of a signal that never crosses.
void BM_TriggerSearchPass(benchmark::State& state) {
    emulon::SignalGenerator source;
    source.setOn(true);
    source.setSignal(1000.0f, 1.0f, 0.0f, emulon::WaveSine);
    source.setTrigger(true, 0, true, 0);
    const auto sampleRate = static_cast<float>(state.range(0));
    for (auto _ : state) {
        source.arm(1000, sampleRate, 1000, 5.0f, 0.1f, false);
        while (source.armed()) {
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(3 * sampleRate / 1000.0f));
}
BENCHMARK(BM_TriggerSearchPass)->Arg(1000000)->Arg(100000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The per-sample synthesis on its own.
void BM_SampleAt(benchmark::State& state) {
    const emulon::Waveform wave{true, static_cast<int32_t>(state.range(0)), 1.0f, 0.0f, true};
    int32_t index = 0;
    for (auto _ : state) benchmark::DoNotOptimize(emulon::synthesiseSample(wave, 12345.6, 0.001, index++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleAt)->Arg(emulon::WaveSine)->Arg(emulon::WaveSquare)->Arg(emulon::WaveStored4);

}  // namespace
