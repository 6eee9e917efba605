// Timed recordings of 16,777,216 samples, each beside its reference in the
// same run: opening a .sr against inflating its entries alone with zlib (and
// the memory it holds against the float32 samples), a read against a stored
// wave's read of the same length, and the CPU of every kind of trigger pass.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/private_folder.h"
#include "platform/data_file.h"
#include "scenario/timed/file_bytes.h"
#include "scenario/timed/timed_recording.h"
#include "scenario/timed/zip_archive.h"
#include "signal/signal_generator.h"
#include "signal/timed/timed_source.h"
#include "tests/scenario/timed/capture_bytes.h"

namespace {

// One synthetic recording, built on first use, feeds all three benchmarks: the open benchmark goes
// through a .sr file written from it, while the read and trigger benchmarks play the samples from
// memory. Each benchmark does its setup before the loop, reads the process CPU clock around the
// steps it compares, then sets counters and prints a tab-separated goal line with the figure, the
// ratio, the limit and the verdict. As float32 the samples take 64 MiB, the base of the memory
// ratio.
constexpr std::size_t kSamples = emulon::scenario::kMaxTimedSamples;
constexpr double kFileRate = 1e6;

// A scope's capture: 50 periods of a 1 V sine with 2 % of noise, quantised
// to 12 bits as a real converter's values are (which is what lets them deflate).
const std::vector<float>& recording() {
    // Built once and then shared by reference. The generator starts from a fixed state, so every
    // run measures the same values.
    static const std::vector<float> values = [] {
        std::vector<float> v(kSamples);
        uint32_t state = 1;
        for (std::size_t i = 0; i < kSamples; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits of the state give a fraction in [0, 1), so the noise lies in [-0.01,
            // 0.01) V and the whole signal stays within about 1.01 V of zero.
            const double noise = ((state >> 8) / 16777216.0 - 0.5) * 0.02;
            const double value = std::sin(6.283185307179586 * 50.0 * static_cast<double>(i) / kSamples) + noise;
            // Rounds to steps of 1/2048 V: 0.5003 V becomes 1025/2048, about 0.50049 V. Float
            // holds such values exactly.
            v[i] = static_cast<float>(std::round(value * 2048.0) / 2048.0);
        }
        return v;
    }();
    return values;
}

const std::string& sessionPath() {
    static const std::string path = [] {
        // Kept until the program ends, in a folder of this run's own.
        static const emulon::bench::PrivateFolder folder("emulon-timed-bench");
        const std::string file = (folder.path() / "bench_16M.sr").string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anyone opens the path.
        std::ofstream(file, std::ios::binary)
            << emulon::testing::sigrokSessionOf("1 MHz", {"CH1"}, {recording()}, std::size_t{1} << 20);
        return file;
    }();
    return path;
}

// Processor time of the whole process, so time spent waiting is not counted but work on other
// threads is.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped outside the heap arenas and counted only in hblkhd; without it a 64
    // MiB sample vector would not show.
    return info.uordblks + info.hblkhd;
}

// The reference: every chunk inflated with zlib into one buffer of the samples.
void inflateAlone(const std::string& path, std::vector<char>& out) {
    std::string error;
    const auto file = emulon::platform::DataFile::open(path, &error);
    emulon::scenario::FileBytes bytes(*file);
    const auto entries = emulon::scenario::readZipDirectory(bytes);
    std::size_t at = 0;
    for (const auto& entry : *entries) {
        if (entry.name.rfind("analog-", 0) != 0) continue;
        std::string compressed(entry.compressedSize, '\0');
        // A ZIP local header has 30 fixed bytes, then the name, then the data, provided there is
        // no extra field. A 12-character name puts the data 42 bytes after the header's start.
        bytes.readAt(entry.headerOffset + 30 + entry.name.size(), compressed.data(), compressed.size());
        z_stream stream{};
        // Negative window bits select raw deflate, the form ZIP entries hold, with no zlib header
        // or checksum.
        inflateInit2(&stream, -MAX_WBITS);
        stream.next_in = reinterpret_cast<Bytef*>(compressed.data());
        stream.avail_in = static_cast<uInt>(compressed.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        // The room is exactly this entry's uncompressed size, which lets one Z_FINISH call
        // complete it. The caller's buffer must hold the sum of these sizes, since each chunk
        // lands right after the one before.
        stream.avail_out = static_cast<uInt>(entry.size);
        inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        at += entry.size;
    }
    benchmark::DoNotOptimize(out.data());
}

std::shared_ptr<const emulon::TimedSource> openRecording(const std::string& path) {
    std::string error;
    const auto file = emulon::platform::DataFile::open(path, &error);
    emulon::scenario::FileBytes bytes(*file);
    auto trace = std::make_shared<const emulon::scenario::TimedTrace>(
        *emulon::scenario::readTimedRecording(bytes, {}));
    emulon::TimedPlayback playback{};
    playback.sampleRate = trace->sampleRate;
    // The aliasing pointer refers to the samples but owns the whole trace, so the trace stays
    // alive as long as the pointer does and the samples are not copied here.
    return std::make_shared<const emulon::TimedSource>(
        std::shared_ptr<const std::vector<float>>(trace, &trace->samples), playback);
}

void BM_OpenSession16M(benchmark::State& state) {
    const std::string& path = sessionPath();
    // Allocated before the loop, so it counts neither in the timings nor in the heap difference.
    std::vector<char> inflated(kSamples * sizeof(float));
    double openSeconds = 0.0;
    double inflateSeconds = 0.0;
    double heldRatio = 0.0;
    for (auto _ : state) {
        const double begin = cpuSeconds();
        inflateAlone(path, inflated);
        const double middle = cpuSeconds();
        const std::size_t before = heapInUse();
        auto source = openRecording(path);
        const double end = cpuSeconds();
        // Must be read while source is still alive. A growth of 70.4 MiB over the 64 MiB of
        // samples gives 1.1; the last iteration's figure is the one reported.
        heldRatio = static_cast<double>(heapInUse() - before) / (kSamples * sizeof(float));
        benchmark::DoNotOptimize(source);
        inflateSeconds += middle - begin;
        openSeconds += end - middle;
    }
    state.counters["open_ms"] = openSeconds / state.iterations() * 1e3;
    state.counters["zlib_alone_ms"] = inflateSeconds / state.iterations() * 1e3;
    state.counters["x_zlib_alone"] = openSeconds / inflateSeconds;
    state.counters["x_float32_bytes_held"] = heldRatio;
    const double ratio = openSeconds / inflateSeconds;
    std::printf("goal\ttimed recording: opening a 16M-sample .sr / inflating it alone\t%.1f ms\t%.3f\t<= 2\t%s\n",
                openSeconds / state.iterations() * 1e3, ratio, ratio <= 2.0 ? "met" : "MISSED");
    std::printf("goal\ttimed recording: memory held / its float32 samples\t%.1f MiB\t%.3f\t<= 1.2\t%s\n",
                heldRatio * kSamples * sizeof(float) / 1048576.0, heldRatio, heldRatio <= 1.2 ? "met" : "MISSED");
}
BENCHMARK(BM_OpenSession16M)->Unit(benchmark::kMillisecond)->Iterations(3);

// One read of 1M samples from the recording, and the same read of stored wave 1.
void BM_ReadTimedVsStored(benchmark::State& state) {
    constexpr int32_t kRead = 1 << 20;
    auto samples = std::make_shared<const std::vector<float>>(recording());
    emulon::TimedPlayback playback{};
    playback.sampleRate = kFileRate;
    emulon::SignalGenerator timed;
    timed.setOn(true);
    timed.setDcCoupled(true);
    timed.setTimedRecording(std::make_shared<const emulon::TimedSource>(samples, playback));
    // Set up like the timed generator except for its wave, so the ratio compares the two sources
    // alone.
    emulon::SignalGenerator stored;
    stored.setOn(true);
    stored.setDcCoupled(true);
    stored.setSignal(1000.0f, 1.0f, 0.0f, emulon::WaveStored1);
    const emulon::CountScale scale{2.0f, 2048, 16, -32768, 32767};
    std::vector<int16_t> out(kRead);
    const emulon::NoiseKey key = emulon::drawNoiseKey();
    double timedSeconds = 0.0;
    double storedSeconds = 0.0;
    double start = 1.0;
    for (auto _ : state) {
        // Moves both reads to a new start each iteration, from 1.0137 up to 3.74 after 200, so the
        // figure does not rest on one position.
        start += 0.0137;
        const double a = cpuSeconds();
        timed.fillCounts(start, 3.3e6f, kRead, key, 0, scale, out.data());
        const double b = cpuSeconds();
        stored.fillCounts(start, 3.3e6f, kRead, key, 0, scale, out.data());
        const double c = cpuSeconds();
        benchmark::DoNotOptimize(out.data());
        timedSeconds += b - a;
        storedSeconds += c - b;
    }
    state.counters["timed_ms"] = timedSeconds / state.iterations() * 1e3;
    state.counters["stored_ms"] = storedSeconds / state.iterations() * 1e3;
    state.counters["x_stored"] = timedSeconds / storedSeconds;
    const double ratio = timedSeconds / storedSeconds;
    std::printf("goal\ttimed recording: a 1M-sample read / a stored wave's\t%.2f ms\t%.3f\t<= 2\t%s\n",
                timedSeconds / state.iterations() * 1e3, ratio, ratio <= 2.0 ? "met" : "MISSED");
}
// Fixed iterations: the function runs once, so its goal line is printed once.
BENCHMARK(BM_ReadTimedVsStored)->Unit(benchmark::kMillisecond)->Iterations(200);

// One row of the trigger benchmark; threshold and hysteresis are in volts, and the name appears in
// both the label and the goal line.
struct PassCase {
    const char* name;
    float sampleRate;
    float threshold;
    float hysteresis;
};

// The recording peaks near 1.01 V, so thresholds of 1.05 and 1.5 V are never met, while 0.5 V is
// crossed in each of the 50 periods.
const PassCase kPasses[] = {
    {"found, unit at the file's rate", 1e6f, 0.5f, 0.01f},
    {"found, unit at 1 GS/s", 1e9f, 0.5f, 0.01f},
    {"found, unit at 1 kS/s", 1e3f, 0.5f, 0.01f},
    {"never reached: three loops", 1e6f, 1.5f, 0.01f},
    {"band never left: three loops", 1e9f, 0.9f, 2.5f},
    {"band crossed by the noise, threshold never: three loops", 1e9f, 1.05f, 0.1f},
};

// CPU of one pass, over arm times spread across the recording.
void BM_TimedTriggerPass(benchmark::State& state) {
    const PassCase& c = kPasses[state.range(0)];
    state.SetLabel(c.name);
    auto samples = std::make_shared<const std::vector<float>>(recording());
    emulon::TimedPlayback playback{};
    playback.sampleRate = kFileRate;
    const emulon::TimedSource source(samples, playback);
    const std::atomic<bool> wanted{true};
    // A fixed seed repeats the same random sequence in every run.
    emulon::SeededSearchRandom random(3);
    uint32_t armTick = 1000;
    double worst = 0.0;
    int64_t triggered = 0;
    for (auto _ : state) {
        // The tick advances before use: the first pass arms at 1331, the 2000th at 663000.
        const emulon::TriggerRequest request{true, 0, true, 0, armTick += 331, c.sampleRate, 1000,
                                             c.threshold, c.hysteresis, false};
        const double begin = cpuSeconds();
        const auto outcome = source.search(request, true, random, wanted);
        // Keeps the slowest single pass, not the mean, because the 1 ms goal applies to each pass.
        worst = std::max(worst, cpuSeconds() - begin);
        triggered += outcome.triggered ? 1 : 0;
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["worst_cpu_ms"] = worst * 1e3;
    // Divided by the iterations when reported: 1500 triggers in 2000 passes show as 0.75.
    state.counters["triggered"] = benchmark::Counter(static_cast<double>(triggered), benchmark::Counter::kAvgIterations);
    std::printf("goal\ttimed trigger pass, 16M samples, %s: the worst / 1 ms\t%.3f ms\t%.3f\t<= 1\t%s\n", c.name,
                worst * 1e3, worst / 1e-3, worst <= 1e-3 ? "met" : "MISSED");
}
// DenseRange includes its upper end, hence the minus one. Six rows give arguments 0 to 5, and a
// new row is picked up without a change here.
BENCHMARK(BM_TimedTriggerPass)->DenseRange(0, static_cast<int64_t>(sizeof kPasses / sizeof kPasses[0]) - 1)
    ->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
