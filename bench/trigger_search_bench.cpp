// CPU of one trigger-search pass, called directly on this thread: the fast
// search beside the sample-by-sample one where that is affordable.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <random>
#include <vector>

#include "signal/data/stored_waveforms.h"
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

// A grid of settings, each searched by several passes from one seed: every
// wave type, 0.01 Hz to 10 MHz, levels across the signal and beyond its
// peaks (unreachable ones included), both directions, without and with ETS
// (20 GS/s), hysteresis or none, either coupling. Each setting's figure is
// the median CPU of its passes; the slowest setting is printed whole, beside
// the 1 ms a pass may take.
struct SweepSetting {
    int32_t waveType;
    float frequency;
    float level;  // in half-spans of the signal about its centre
    bool rising;
    float sampleRate;
    float hysteresis;
    bool dcCoupled;
};

std::vector<SweepSetting> sweepSettings() {
    const float frequencies[] = {0.01f, 0.1f, 10.0f, 1e3f, 1e5f, 1e6f, 1e7f};
    const float levels[] = {-1.2f, -1.0f, -0.5f, 0.0f, 0.5f, 0.99f, 1.0f, 1.2f};
    std::vector<SweepSetting> settings;
    for (int32_t waveType = emulon::WaveSine; waveType <= emulon::WaveStored4; ++waveType) {
        for (const float frequency : frequencies) {
            for (const float level : levels) {
                for (const bool rising : {true, false}) {
                    for (const float sampleRate : {1e9f, 2e10f}) {
                        for (const float hysteresis : {0.0f, 0.01f}) {
                            for (const bool dcCoupled : {true, false}) {
                                settings.push_back(
                                    {waveType, frequency, level, rising, sampleRate, hysteresis, dcCoupled});
                            }
                        }
                    }
                }
            }
        }
    }
    return settings;
}

// The signal's centre and half-span as a sample sees it: amplitude 1 V and
// offset 0.25 V for the computed waves, the table itself for the stored ones.
struct Span {
    double centre;
    double half;
};
Span spanOf(const SweepSetting& s, const emulon::Waveform& wave) {
    if (!emulon::isStoredWave(s.waveType)) return {s.dcCoupled ? wave.offset : 0.0, wave.amplitude};
    const auto extremes = emulon::storedWaveformExtremes(s.waveType, 0, emulon::kStoredWaveformLength - 1);
    const double low = extremes.lowest / 1000.0;
    const double high = extremes.highest / 1000.0;
    return {(low + high) / 2 - (s.dcCoupled ? 0.0 : wave.offset), (high - low) / 2};
}

void BM_TriggerSweepWorstMedian(benchmark::State& state) {
    constexpr int kPassesPerSetting = 15;
    const std::vector<SweepSetting> settings = sweepSettings();
    const std::atomic<bool> wanted{true};
    double worstMedianUs = 0.0;
    double totalUs = 0.0;
    std::size_t worst = 0;
    for (auto _ : state) {
        worstMedianUs = 0.0;
        totalUs = 0.0;
        for (std::size_t i = 0; i < settings.size(); ++i) {
            const SweepSetting& s = settings[i];
            emulon::Waveform wave{true, s.waveType, 1.0f, 0.25f, s.dcCoupled};
            if (emulon::isStoredWave(s.waveType)) {
                wave.offset = static_cast<float>(emulon::tableMean(emulon::storedWaveform(s.waveType),
                                                                   emulon::kStoredWaveformLength) /
                                                 1000.0);
            }
            const Span span = spanOf(s, wave);
            const auto threshold = static_cast<float>(span.centre + s.level * span.half);
            const SignalSnapshot signal{wave, s.frequency};
            emulon::SeededSearchRandom random(i);
            double passUs[kPassesPerSetting];
            for (int pass = 0; pass < kPassesPerSetting; ++pass) {
                const TriggerRequest request{true,         0,    s.rising,  0,           1000u + 37u * pass,
                                             s.sampleRate, 1000, threshold, s.hysteresis, false};
                const double begin = cpuSeconds();
                benchmark::DoNotOptimize(emulon::searchTrigger(signal, request, random, wanted));
                passUs[pass] = (cpuSeconds() - begin) * 1e6;
                totalUs += passUs[pass];
            }
            std::nth_element(passUs, passUs + kPassesPerSetting / 2, passUs + kPassesPerSetting);
            const double median = passUs[kPassesPerSetting / 2];
            if (median > worstMedianUs) {
                worstMedianUs = median;
                worst = i;
            }
        }
    }
    const SweepSetting& w = settings[worst];
    const double meanUs = totalUs / static_cast<double>(settings.size() * kPassesPerSetting);
    state.counters["settings"] = static_cast<double>(settings.size());
    state.counters["worst_median_us"] = worstMedianUs;
    state.counters["mean_pass_us"] = meanUs;
    std::printf("trigger sweep: %zu settings x %d passes; mean %.1f us per pass; worst median %.1f us "
                "(%.3f x the 1 ms goal): wave %d, %g Hz, level %+.2f half-spans, %s, %g S/s, hysteresis %g V, %s\n",
                settings.size(), kPassesPerSetting, meanUs, worstMedianUs, worstMedianUs / 1000.0, w.waveType,
                static_cast<double>(w.frequency), static_cast<double>(w.level), w.rising ? "rising" : "falling",
                static_cast<double>(w.sampleRate), static_cast<double>(w.hysteresis), w.dcCoupled ? "DC" : "AC");
    std::printf("goal\ttrigger sweep: worst median pass / 1 ms\t%.1f us\t%.3f\t<= 1\t%s\n", worstMedianUs,
                worstMedianUs / 1000.0, worstMedianUs <= 1000.0 ? "met" : "MISSED");
}
BENCHMARK(BM_TriggerSweepWorstMedian)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);

}  // namespace
