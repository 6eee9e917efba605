// How fast the emulated instrument delivers data, against the hardware it imitates.
#include <benchmark/benchmark.h>

#include <vector>

#include "Emulon.h"
#include "api/unit_table.h"
#include "signal/signal_generator.h"
#include "signal/waveform.h"

namespace {

// A whole-memory block of one channel: 4,194,304 samples on the largest model.
void BM_BlockReadWholeMemory(benchmark::State& state) {
    const auto waveType = static_cast<int16_t>(state.range(0));
    const int16_t handle = EmulonOpenUnit(0);
    EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_2V);
    EmulonSetSiggen(handle, 1, 0, 1000.0f, 1.0f, 0.0f, waveType);
    EmulonRunBlock(handle, 4194304, 10, 1, nullptr);
    std::vector<int16_t> values(4194304);
    std::vector<int32_t> times(4194304);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EmulonGetTimesAndValues(handle, times.data(), values.data(), nullptr, nullptr, nullptr,
                                                         nullptr, EMULON_TIME_US, 4194304));
    }
    state.SetItemsProcessed(state.iterations() * 4194304);
    EmulonCloseUnit(handle);
}
BENCHMARK(BM_BlockReadWholeMemory)->Arg(EMULON_WAVE_SINE)->Arg(EMULON_WAVE_STORED_1)->Unit(benchmark::kMillisecond);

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
