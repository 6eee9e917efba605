// Block and streaming reads, each beside the references they are judged by:
// an int16 fill of the same buffer and the scalar synthesis and conversion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Emulon.h"
#include "api/unit_table.h"
#include "bench/avx2_reference_kernel.h"
#include "bench/read_figures.h"
#include "instrument/emulon_object.h"
#include "platform/tick.h"
#include "signal/block_synthesis.h"
#include "signal/reference/kernel_sweep.h"
#include "signal/reference/previous_synthesis.h"
#include "signal/signal_generator.h"
#include "signal/wave_names.h"

namespace emulon::bench {
namespace {

// 2^22, a multiple of 8 as referenceSineCounts requires. It is also the length of the buffers in
// BenchUnit, so no read may ask for more.
constexpr int32_t kBlockSamples = 4194304;
constexpr int16_t kLargestMemoryModel = 0;  // two channels, 4,194,304 samples shared
constexpr int16_t kFourChannelModel = 2;    // four channels, 1,048,576 samples shared
constexpr float kFrequency = 1000.0f;
constexpr int16_t kWholeMemoryTimebase = 10;

// A unit with `channels` enabled channels carrying the same wave, its block
// armed for the whole memory; closed with the benchmark.
class BenchUnit {
public:
    // The order matters: the channels are enabled before the memory is asked for, because the
    // share of each depends on how many are on. The siggen gets the same settings on every
    // channel, so that reads with one, two and four channels differ in channel count and not in
    // signal.
    BenchUnit(int16_t model, int32_t channels, int16_t waveType) : handle_(EmulonOpenUnit(model)) {
        for (int16_t c = 0; c < channels; ++c) {
            EmulonSetChannel(handle_, c, 1, 1, EMULON_RANGE_2V);
            EmulonSetSiggen(handle_, 1, c, kFrequency, 1.0f, 0.25f, waveType);
        }
        // The memory is shared: each channel gets its part of it.
        int32_t memory = 0;
        // Asks with the timebase that EmulonRunBlock is then given, so the sample count belongs to
        // the run it starts.
        EmulonGetTimebase(handle_, kWholeMemoryTimebase, 1, nullptr, nullptr, 1, &memory);
        EmulonRunBlock(handle_, memory, kWholeMemoryTimebase, 1, nullptr);
        // All four buffers are filled whatever the channel count, 32 MiB together. Writing them
        // here also touches their pages before the timed loop, which would otherwise pay for the
        // first access.
        for (auto& buffer : buffers_) buffer.assign(kBlockSamples, 0);
    }
    ~BenchUnit() { EmulonCloseUnit(handle_); }
    BenchUnit(const BenchUnit&) = delete;
    BenchUnit& operator=(const BenchUnit&) = delete;

    // Passes all four buffers even when fewer channels are on. The result is the number of samples
    // per channel, which blockRead multiplies by its channel count.
    int32_t read(int32_t* times, int32_t count) {
        return EmulonGetTimesAndValues(handle_, times, buffers_[0].data(), buffers_[1].data(), buffers_[2].data(),
                                       buffers_[3].data(), &overflow_, EMULON_TIME_US, count);
    }
    int16_t handle() const { return handle_; }

private:
    int16_t handle_;
    std::vector<int16_t> buffers_[4];
    int16_t overflow_ = 0;
};

// The counter holds the samples of one iteration, not of the whole run, because
// ReadSummaryReporter divides the time of one iteration by it. A benchmark that returns without
// setting it gets no row in the summary.
void recordSamples(benchmark::State& state, int64_t samplesPerIteration) {
    state.counters[kSamplesCounter] = static_cast<double>(samplesPerIteration);
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
}

void int16Fill(benchmark::State& state) {
    std::vector<int16_t> buffer(kBlockSamples);
    int16_t value = 0;
    for (auto _ : state) {
        // The value changes with each pass, and the two calls below make the compiler treat the
        // buffer as read, so the stores can't be dropped or merged between passes.
        std::fill(buffer.begin(), buffer.end(), ++value);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    recordSamples(state, kBlockSamples);
}

// The block is armed once, in BenchUnit's constructor, and each iteration reads it again, so
// arming isn't timed but filling the times is. Samples are summed over the channels: two channels
// returning 2,097,152 each count as 4,194,304, which keeps the cost per sample comparable with one
// channel.
void blockRead(benchmark::State& state, int16_t model, int32_t channels, int16_t waveType) {
    BenchUnit unit(model, channels, waveType);
    std::vector<int32_t> times(kBlockSamples);
    int32_t perChannel = 0;
    for (auto _ : state) benchmark::DoNotOptimize(perChannel = unit.read(times.data(), kBlockSamples));
    recordSamples(state, static_cast<int64_t>(perChannel) * channels);
}

// A global, since the tick source is a plain function that can't carry state. The tick stands
// still unless a benchmark moves it.
uint32_t gBenchTick = 0;
uint32_t benchTick() { return gBenchTick; }

// Windowed streaming long after the start: every read hands out a full
// per-read capacity of samples.
void streamingRead(benchmark::State& state, int16_t waveType) {
    gBenchTick = 1000;
    // Installed before the unit is opened, so that opening, starting and reading all go by the
    // same clock.
    platform::setTickSourceForTesting(benchTick);
    {
        // The inner scope closes the unit while benchTick is still installed; the default source
        // comes back after that.
        BenchUnit unit(kLargestMemoryModel, 1, waveType);
        EmulonRunStreaming(unit.handle(), 1, 0, 1);
        // Moves the tick from 1000 to 8,389,608, twice a read's capacity past the start. The loop
        // leaves it there, so the reads all see the same moment and the last count can stand for
        // every iteration.
        gBenchTick += 2 * kBlockSamples;
        std::vector<int32_t> times(kBlockSamples);
        int32_t count = 0;
        for (auto _ : state) benchmark::DoNotOptimize(count = unit.read(times.data(), kBlockSamples));
        recordSamples(state, count);
    }
    platform::setTickSourceForTesting(nullptr);
}

// The scalar synthesis and conversion that reads are checked against, on
// the same signal as blockRead's first channel.
void scalarPath(benchmark::State& state, int16_t waveType) {
    // Uses the object directly, without a handle or the exported functions, so their cost isn't in
    // this figure. Frequency, amplitude, offset and range must stay equal to BenchUnit's for the
    // ratio to mean anything.
    EmulonObject unit(kLargestMemoryModel);
    unit.setChannel(0, 1, 1, EMULON_RANGE_2V);
    SignalGenerator& source = *unit.signalSource(0);
    source.setOn(true);
    source.setDcCoupled(true);
    source.setSignal(kFrequency, 1.0f, 0.25f, waveType);
    std::vector<float> volts(kBlockSamples);
    std::vector<int16_t> counts(kBlockSamples);
    for (auto _ : state) {
        int16_t overflow = 0;
        // Works in two passes: the whole block goes to floats, 16 MiB of them, and is then read
        // back for the conversion. The fused kernels write counts directly and need no such
        // buffer.
        source.fill(1234.5, 1e9f, kBlockSamples, volts.data());
        unit.voltsToCounts(0, volts.data(), counts.data(), kBlockSamples, &overflow);
        benchmark::DoNotOptimize(counts.data());
    }
    recordSamples(state, kBlockSamples);
}

// The fused pass alone, compiled for one instruction set: the baseline (SSE2)
// is what the DLLs run on processors without AVX2.
void kernelPass(benchmark::State& state, SynthesisKernel kernel, int16_t waveType) {
    // Registered for every instruction set whatever the processor, so the check is made here.
    // Returning before recordSamples leaves the run without a samples counter; the summary then
    // omits it, and printGoals sees 0 for its figure.
    if (!synthesisKernelAvailable(kernel)) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    EmulonObject unit(kLargestMemoryModel);
    unit.setChannel(0, 1, 1, EMULON_RANGE_2V);
    const Waveform wave{true, waveType, 1.0f, 0.25f, true};
    // Radians per sample at 1 GS/s: 1000 * 2 pi / 10^9 = 6.283e-6, so the block covers 26.35
    // radians, or about 4.2 periods.
    const double phaseStep = kFrequency * kTwoPi / 1e9;
    std::vector<int16_t> counts(kBlockSamples);
    for (auto _ : state) {
        // The start phase 1.25 and the pair 42, 0 recur in previousPass and referencePass. Change
        // them in all three together, or the passes no longer work on the same signal.
        benchmark::DoNotOptimize(synthesiseCountsWith(kernel, wave, 1.25, phaseStep, kBlockSamples, 42, 0,
                                                      unit.countScale(0), counts.data()));
    }
    recordSamples(state, kBlockSamples);
}

// The kernel's previous form on the same signal as kernelPass: the
// reference its speed-up is measured against.
void previousPass(benchmark::State& state, int16_t waveType) {
    EmulonObject unit(kLargestMemoryModel);
    unit.setChannel(0, 1, 1, EMULON_RANGE_2V);
    const Waveform wave{true, waveType, 1.0f, 0.25f, true};
    const double phaseStep = kFrequency * kTwoPi / 1e9;
    std::vector<int16_t> counts(kBlockSamples);
    // The previous kernel's best was AVX2.
    const SynthesisKernel best =
        synthesisKernelAvailable(SynthesisKernel::Avx2) ? SynthesisKernel::Avx2 : SynthesisKernel::Baseline;
    // Timed with one instruction set, the best available, while kernelPass is timed with each;
    // printGoals therefore sets the fastest kernelPass figure against this one.
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference::previousSynthesiseCounts(best, wave, 1.25, phaseStep, kBlockSamples, 42, 0,
                                                                     unit.countScale(0), counts.data()));
    }
    recordSamples(state, kBlockSamples);
}

// The hand-written AVX2 sine on kernelPass's signal and scale.
void referencePass(benchmark::State& state) {
    if (!referenceSineAvailable()) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    EmulonObject unit(kLargestMemoryModel);
    unit.setChannel(0, 1, 1, EMULON_RANGE_2V);
    const CountScale scale = unit.countScale(0);
    // Finds the smallest shift whose power of two reaches the step: a step of 256 gives 8. The
    // shift equals a multiplication by the step just for powers of two; a step of 100 would give
    // 7, that is 128.
    int32_t levelShift = 0;
    while ((int32_t{1} << levelShift) < scale.step) ++levelShift;
    // Takes the same 42 and 0 as kernelPass and hands over the stream's offset and mask, though
    // the reference hashes them in its own way.
    const NoiseStream stream = noiseStream(42, 0);
    // Filled by position, so the order must follow the fields of ReferenceSine; swapping two
    // fields of like type there would still compile.
    const ReferenceSine sine{1.25,        kFrequency * kTwoPi / 1e9, 1.0f,           0.25f,        scale.fullScale,
                             scale.halfScale, levelShift,            scale.maxCount, stream.offset, stream.mask};
    std::vector<int16_t> counts(kBlockSamples);
    for (auto _ : state) {
        referenceSineCounts(sine, kBlockSamples, counts.data());
        benchmark::DoNotOptimize(counts.data());
        benchmark::ClobberMemory();
    }
    recordSamples(state, kBlockSamples);
}

// A sine of `frequency` at 1 GS/s over the whole memory: from 1 MHz (4,000
// periods) to 100 GHz (400 million), past 2^24 periods in a block.
// The previous kernel beside it, which took fmod per sample past 2^24 periods.
void sineAt(benchmark::State& state, double frequency, bool previous) {
    EmulonObject unit(kLargestMemoryModel);
    unit.setChannel(0, 1, 1, EMULON_RANGE_2V);
    const Waveform wave{true, WaveSine, 1.0f, 0.25f, true};
    // At 100 GHz one sample advances the phase by 100 whole turns, 628.3 radians, and at 10 GHz by
    // 10. The block then spans 419 million and 41.9 million periods, both past 2^24 (16.8
    // million).
    const double phaseStep = frequency * kTwoPi / 1e9;
    const CountScale scale = unit.countScale(0);
    const SynthesisKernel best =
        synthesisKernelAvailable(SynthesisKernel::Avx2) ? SynthesisKernel::Avx2 : SynthesisKernel::Baseline;
    std::vector<int16_t> counts(kBlockSamples);
    for (auto _ : state) {
        // The current kernel is called without naming an instruction set, leaving the choice to
        // the library, while the previous one is told which to use. The test of previous runs once
        // per block, too rarely to show in the figure.
        benchmark::DoNotOptimize(
            previous ? reference::previousSynthesiseCounts(best, wave, 1.25, phaseStep, kBlockSamples, 42, 0, scale,
                                                           counts.data())
                     : synthesiseCounts(wave, 1.25, phaseStep, kBlockSamples, 42, 0, scale, counts.data()));
    }
    recordSamples(state, kBlockSamples);
}

// The differential sweep at length: not one count may differ from the
// previous kernel's over 10^5 settings.
void kernelAgreement(benchmark::State& state, SynthesisKernel kernel) {
    if (!synthesisKernelAvailable(kernel)) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    std::vector<CountScale> scales;
    for (const int16_t model : {int16_t{0}, int16_t{2}}) {
        EmulonObject unit(model);
        for (int16_t range = EMULON_RANGE_10MV; range <= EMULON_RANGE_200V; ++range) {
            // Tries the ranges on both models and keeps the scales of those setChannel accepts, so
            // the sweep uses conversions that a unit can really be set to.
            if (unit.setChannel(0, 1, 1, range) == 1) scales.push_back(unit.countScale(0));
        }
    }
    reference::SweepResult result;
    // Each iteration would repeat the sweep with the same arguments and overwrite the result,
    // which is why it is registered with a single iteration.
    for (auto _ : state) result = reference::compareWithPrevious(kernel, scales, 100000, 2027);
    state.counters["cases"] = static_cast<double>(result.cases);
    state.counters["samples"] = static_cast<double>(result.samples);
    state.counters["unequal_counts"] = static_cast<double>(result.unequalCounts);
    state.counters["unequal_clips"] = static_cast<double>(result.unequalClips);
    const char* set = kernel == SynthesisKernel::Avx512 ? "avx512" : kernel == SynthesisKernel::Avx2 ? "avx2" : "sse2";
    std::printf("kernel agreement (%s): %lld settings, %lld samples: %lld counts and %lld clip flags differ%s%s\n",
                set, static_cast<long long>(result.cases),
                static_cast<long long>(result.samples), static_cast<long long>(result.unequalCounts),
                static_cast<long long>(result.unequalClips), result.firstDifference.empty() ? "" : ", first in ",
                result.firstDifference.c_str());
    const long long unequal = static_cast<long long>(result.unequalCounts + result.unequalClips);
    // Prints the same six tab-separated fields as printGoal, with the verdict last. A missed goal
    // shows in this text alone; the program's exit status doesn't depend on it.
    std::printf("goal\tkernel (%s) = previous kernel, counts and clip flags differing\t%lld of %lld\t%lld\t<= 0\t%s\n",
                set, unequal, static_cast<long long>(result.samples), unequal, unequal == 0 ? "met" : "MISSED");
}

}  // namespace

// Has to run before RunSpecifiedBenchmarks. The names are more than labels: the summary finds a
// figure's counterparts by rebuilding their names, so a path changed here and not in
// read_figures.cpp silently loses its ratios and goals. The library keeps its own copy of a name,
// so passing c_str() of a temporary is fine.
void registerReadBenchmarks() {
    benchmark::RegisterBenchmark(kFillName, int16Fill)->Unit(benchmark::kMillisecond);
    for (const NamedCode& wave : kWaveNames) {
        const auto waveType = static_cast<int16_t>(wave.code);
        benchmark::RegisterBenchmark(readName("read", wave.name, 1).c_str(), blockRead, kLargestMemoryModel, 1,
                                     waveType)
            ->Unit(benchmark::kMillisecond);
    }
    // Picks three waves by their place in kWaveNames, so reordering that table changes which waves
    // get the two-channel, four-channel and streaming runs.
    for (const NamedCode& wave : {kWaveNames[0], kWaveNames[1], kWaveNames[5]}) {
        const auto waveType = static_cast<int16_t>(wave.code);
        benchmark::RegisterBenchmark(readName("read", wave.name, 2).c_str(), blockRead, kLargestMemoryModel, 2,
                                     waveType)
            ->Unit(benchmark::kMillisecond);
        // Four channels need the other model, as the first has two; its shared memory is a quarter
        // the size, so these reads are shorter.
        benchmark::RegisterBenchmark(readName("read", wave.name, 4).c_str(), blockRead, kFourChannelModel, 4, waveType)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(readName("stream", wave.name, 1).c_str(), streamingRead, waveType)
            ->Unit(benchmark::kMillisecond);
    }
    for (const NamedCode& wave : kWaveNames) {
        const auto waveType = static_cast<int16_t>(wave.code);
        benchmark::RegisterBenchmark(readName("pass_sse2", wave.name, 1).c_str(), kernelPass, SynthesisKernel::Baseline,
                                     waveType)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(readName("pass_avx2", wave.name, 1).c_str(), kernelPass, SynthesisKernel::Avx2,
                                     waveType)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(readName("pass_avx512", wave.name, 1).c_str(), kernelPass,
                                     SynthesisKernel::Avx512, waveType)
            ->Unit(benchmark::kMillisecond);
    }
    for (const NamedCode& wave : kWaveNames) {
        const auto waveType = static_cast<int16_t>(wave.code);
        benchmark::RegisterBenchmark(readName("pass_previous", wave.name, 1).c_str(), previousPass, waveType)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(readName("pass_reference_avx2", "sine", 1).c_str(), referencePass)
        ->Unit(benchmark::kMillisecond);
    // The frequency label takes the wave's place in the name, giving sine_at/10GHz/1ch, and must
    // match the labels that read_figures.cpp looks up.
    for (const auto& [name, frequency] : {std::pair<const char*, double>{"1MHz", 1e6}, {"10GHz", 1e10}, {"100GHz", 1e11}}) {
        benchmark::RegisterBenchmark(readName("sine_at", name, 1).c_str(), sineAt, frequency, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(readName("sine_at_previous", name, 1).c_str(), sineAt, frequency, true)
            ->Unit(benchmark::kMillisecond);
    }
    // These names skip readName; their agreement prefix is what Finalize uses to keep them out of
    // the table.
    for (const auto& [name, kernel] : {std::pair<const char*, SynthesisKernel>{"agreement/sse2", SynthesisKernel::Baseline},
                                       {"agreement/avx2", SynthesisKernel::Avx2},
                                       {"agreement/avx512", SynthesisKernel::Avx512}}) {
        benchmark::RegisterBenchmark(name, kernelAgreement, kernel)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    // Registered with one channel only: scalarFor compares reads of any channel count with this
    // row.
    for (const NamedCode& wave : kWaveNames) {
        const auto waveType = static_cast<int16_t>(wave.code);
        benchmark::RegisterBenchmark(readName("scalar", wave.name, 1).c_str(), scalarPath, waveType)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace emulon::bench
