// Captures one triggered block from both channels of the first emulated
// model, prints a summary per channel and writes the samples to capture.csv
// and an oscilloscope screen to capture.svg in the current directory.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Emulon.h"
#include "csv_writer.h"
#include "recording.h"
#include "svg_scope.h"

namespace {

constexpr int16_t kModelIndex = 0;
constexpr int32_t kSampleCount = 1000;
constexpr double kTargetIntervalNs = 2000.0;  // two periods of 1 kHz over the block
constexpr int16_t kLastTimebase = 40;         // well past any model's slowest timebase
constexpr int16_t kTriggerThreshold = 0;
constexpr int16_t kTriggerDelay = -50;  // percent of the block: trigger in the middle
constexpr int16_t kAutoTriggerMs = 1000;
constexpr int kReadyTimeoutMs = 5000;
constexpr const char* kCsvFile = "capture.csv";
constexpr const char* kSvgFile = "capture.svg";

struct ChannelSetup {
    int16_t channel;
    char name;
    int16_t range;
    double fullScale;  // volts at the range's largest count
    int16_t wave;
    float frequency;
    float amplitude;
};

const ChannelSetup kSetups[] = {
    {EMULON_CHANNEL_A, 'A', EMULON_RANGE_2V, 2.0, EMULON_WAVE_SINE, 1000.0f, 1.0f},
    // A stored table spans two periods of its frequency: at 1 kHz one whole table fills the block,
    // in step with A. Its levels come from the table; the amplitude only has to be valid.
    {EMULON_CHANNEL_B, 'B', EMULON_RANGE_5V, 5.0, EMULON_WAVE_STORED_1, 1000.0f, 1.0f},
};

// Every driver call signals failure with 0; this names the call that did.
bool check(long result, const char* call) {
    if (result != 0) return true;
    std::fprintf(stderr, "demo_capture: %s failed\n", call);
    return false;
}

bool configure(int16_t handle) {
    for (const ChannelSetup& s : kSetups) {
        if (!check(EmulonSetChannel(handle, s.channel, 1, 1, s.range), "EmulonSetChannel")) return false;
        if (!check(EmulonSetSiggen(handle, 1, s.channel, s.frequency, s.amplitude, 0.0f, s.wave), "EmulonSetSiggen"))
            return false;
    }
    return check(
        EmulonSetTrigger(handle, EMULON_CHANNEL_A, kTriggerThreshold, EMULON_RISING, kTriggerDelay, kAutoTriggerMs),
        "EmulonSetTrigger");
}

struct TimebaseChoice {
    int16_t timebase = 0;
    double intervalNs = -1.0;
};

// Picks the timebase whose interval is closest to the target; the query
// refuses timebases that do not exist or cannot hold the block, so every
// candidate is asked.
bool chooseTimebase(int16_t handle, TimebaseChoice& best) {
    for (int16_t t = 0; t <= kLastTimebase; ++t) {
        float interval = 0.0f;
        if (EmulonGetTimebase(handle, t, kSampleCount, &interval, nullptr, 1, nullptr) == 0) continue;
        if (best.intervalNs < 0.0 ||
            std::fabs(interval - kTargetIntervalNs) < std::fabs(best.intervalNs - kTargetIntervalNs))
            best = {t, interval};
    }
    return check(best.intervalNs > 0.0, "EmulonGetTimebase (no timebase takes the block)");
}

bool captureBlock(int16_t handle, int16_t timebase) {
    int32_t captureNs = 0;
    if (!check(EmulonRunBlock(handle, kSampleCount, timebase, 1, &captureNs), "EmulonRunBlock")) return false;
    for (int waited = 0; EmulonReady(handle) == 0; ++waited) {
        if (waited >= kReadyTimeoutMs) {
            std::fprintf(stderr, "demo_capture: no capture after %d ms (EmulonReady never returned 1)\n",
                         kReadyTimeoutMs);
            EmulonStop(handle);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool readBlock(int16_t handle, const TimebaseChoice& choice, emulon::output::Recording& recording) {
    int32_t minAdc = 0, maxAdc = 0;
    int16_t overflow = 0;
    if (!check(EmulonGetMinMaxADC(handle, &minAdc, &maxAdc), "EmulonGetMinMaxADC")) return false;
    std::vector<int32_t> times(kSampleCount);
    for (const ChannelSetup& s : kSetups) {
        emulon::output::Trace trace;
        trace.name = s.name;
        trace.fullScaleVolts = s.fullScale;
        trace.counts.resize(kSampleCount);
        recording.traces.push_back(trace);
    }
    // Whole nanoseconds hold every time of a block at microsecond intervals.
    const int32_t count = EmulonGetTimesAndValues(handle, times.data(), recording.traces[0].counts.data(),
                                                  recording.traces[1].counts.data(), nullptr, nullptr, &overflow,
                                                  EMULON_TIME_NS, kSampleCount);
    if (!check(count, "EmulonGetTimesAndValues")) return false;
    recording.times.assign(times.begin(), times.begin() + count);
    recording.triggerSample = -static_cast<long long>(kTriggerDelay) * count / 100;
    for (auto& trace : recording.traces) trace.counts.resize(static_cast<std::size_t>(count));
    recording.timeUnit = "ns";
    recording.secondsPerTimeUnit = 1e-9;
    recording.intervalSeconds = choice.intervalNs * 1e-9;
    recording.countsPerFullScale = maxAdc + 1.0;
    recording.trigger = emulon::output::TriggerMark{
        "A", 0, kTriggerThreshold / recording.countsPerFullScale * kSetups[0].fullScale, true, kTriggerDelay};
    for (std::size_t c = 0; c < recording.traces.size(); ++c)
        if (overflow & (1 << kSetups[c].channel)) std::printf("channel %c went over range\n", kSetups[c].name);
    return true;
}

void printSummary(const emulon::output::Recording& recording, int16_t timebase) {
    const std::size_t n = recording.sampleCount();
    std::printf("timebase %d: %g ns per sample, %zu samples over %g us\n", timebase, recording.intervalSeconds * 1e9, n,
                n * recording.intervalSeconds * 1e6);
    if (const auto at = recording.triggerIndex())
        std::printf("trigger (A rising through %g V) at sample %lld, t = %g ns\n", recording.trigger->levelVolts, *at,
                    recording.seconds(static_cast<std::size_t>(*at)) * 1e9);
    else
        std::printf("trigger: no sample at or after t = 0\n");
    for (const auto& trace : recording.traces) {
        double lo = recording.volts(trace, 0), hi = lo, sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = recording.volts(trace, i);
            lo = std::fmin(lo, v);
            hi = std::fmax(hi, v);
            sum += v;
        }
        std::printf("channel %c (+/-%g V): min %+.3f V  max %+.3f V  mean %+.3f V\n", trace.name, trace.fullScaleVolts,
                    lo, hi, sum / static_cast<double>(n));
    }
}

template <typename Writer>
bool writeFile(const char* path, const emulon::output::Recording& recording, Writer writer) {
    std::ofstream file(path, std::ios::binary);
    if (file) writer(file, recording);
    file.close();
    if (!file) {
        std::fprintf(stderr, "demo_capture: cannot write %s\n", path);
        return false;
    }
    std::printf("wrote %s\n", std::filesystem::absolute(path).string().c_str());
    return true;
}

bool run(int16_t handle) {
    char model[32] = "";
    if (!check(EmulonGetUnitInfo(handle, model, static_cast<int16_t>(sizeof model), EMULON_INFO_MODEL_NAME),
               "EmulonGetUnitInfo"))
        return false;
    std::printf("opened %s as handle %d\n", model, handle);
    TimebaseChoice choice;
    if (!configure(handle) || !chooseTimebase(handle, choice)) return false;
    emulon::output::Recording recording;
    recording.model = model;
    if (!captureBlock(handle, choice.timebase) || !readBlock(handle, choice, recording)) return false;
    printSummary(recording, choice.timebase);
    return writeFile(kCsvFile, recording, emulon::output::writeCsv) &&
           writeFile(kSvgFile, recording, emulon::output::writeScopeSvg);
}

}  // namespace

int main() {
    const int16_t handle = EmulonOpenUnit(kModelIndex);
    if (!check(handle, "EmulonOpenUnit")) return 1;
    const bool ok = run(handle);
    check(EmulonCloseUnit(handle), "EmulonCloseUnit");
    return ok ? 0 : 1;
}
