#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <utility>
#include <thread>

#include "Emulon.h"
#include "command_error.h"
#include "commands.h"
#include "configuration.h"
#include "binary_writers.h"
#include "console.h"
#include "csv_writer.h"
#include "delivery.h"
#include "driver_trace.h"
#include "injected_fault.h"
#include "formats.h"
#include "interrupt.h"
#include "metadata.h"
#include "progress.h"
#include "scenario/fault_reasons.h"
#include "standard_output.h"
#include "time_unit.h"
#include "unit.h"

namespace emulon::cli {

namespace {

// Values per channel asked for at each read: far more than arrive between
// two polls; the driver caps a read at its own capacity.
constexpr int32_t kReadCapacity = 1 << 16;
// Polls often enough that reads stay small, without spinning.
constexpr int kPollMs = 20;
// A stream that stops delivering still ends this long after its duration.
constexpr double kGraceSeconds = 5.0;

// Where a stream's samples go as they are read, where the format allows it:
// raw counts and CSV lines anywhere, .npy into a regular file, whose header
// is written again with the count at the end. The summary, SVG, .npy on
// stdout, .sr and WAV need every sample first, and get none (null).
std::ostream* liveSink(const Settings& settings, std::optional<OutputFile>& file) {
    const output::Format format = settings.outputFormat();
    if (settings.output.empty() || format == output::Format::Svg || format == output::Format::Sr ||
        format == output::Format::Wav)
        return nullptr;
    if (!file) return format == output::Format::Npy ? nullptr : &std::cout;
    if (format == output::Format::Npy && !file->isRegular()) return nullptr;
    return &file->stream();
}

}  // namespace

void runStream(const Settings& settings) {
    const InterruptWatch interrupts;
    Unit unit(settings.model, settings.scenarioFile, settings.seed);
    const auto channels = configureInputs(unit, settings);
    output::Recording recording;
    recording.model = unit.model();
    recording.countsPerFullScale = unit.maxAdc() + 1.0;
    recording.traces = tracesOf(channels);
    if (recording.traces.empty()) throw CommandError(kExitBadArguments, "stream: no channel is enabled");
    recording.timeUnit = timeUnitSymbol(EMULON_TIME_MS);
    recording.secondsPerTimeUnit = secondsPerTimeUnit(EMULON_TIME_MS);
    recording.intervalSeconds = settings.streamIntervalMs * 1e-3;

    const output::Format format = settings.outputFormat();
    std::optional<OutputFile> file;
    if (!settings.output.empty() && settings.output != "-") file.emplace(settings.output);
    std::ostream* const live = liveSink(settings, file);
    if (live == &std::cout) makeStdoutBinary();
    if (live && format == output::Format::Csv) output::writeCsvHeader(*live, recording);
    if (live && format == output::Format::Npy) output::writeNpyHeader(*live, 0, recording.traces.size());

    std::vector<int32_t> times(kReadCapacity);
    std::vector<std::vector<int16_t>> counts(recording.traces.size(), std::vector<int16_t>(kReadCapacity));
    ChannelBuffers buffers;
    for (std::size_t t = 0; t < recording.traces.size(); ++t) buffers.put(recording.traces[t].name, counts[t].data());

    const double durationMs = settings.durationSeconds * 1e3;
    int16_t overflow = 0;
    if (!unit.runStream(settings.streamIntervalMs))
        throw CommandError(kExitFailure, "EmulonRunStreaming refused the stream" + becauseOf("EmulonRunStreaming"));
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    Progress progress("streaming", settings.durationSeconds, settings.quiet);
    // The latest sample's time; a live stream writes its samples out rather than keep them,
    // so that its memory stays that of one read however long it runs.
    std::optional<int64_t> lastTime;
    // Samples whose times the stream skips, from its start on: a drop fault's,
    // or ones older than the driver still held at a read.
    int64_t dropped = 0;
    std::size_t streamed = 0;
    // Ctrl+C ends the stream early; what it read is kept.
    bool interrupted = false;
    // So does a read that a lasting fault refuses (an unplug), whose reason the run ends with.
    std::optional<std::string> cutShortBy;
    for (bool done = false; !done;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        int16_t readOverflow = 0;
        const int32_t n = unit.readStream(times.data(), buffers, &readOverflow, kReadCapacity);
        overflow = static_cast<int16_t>(overflow | readOverflow);
        if (n == 0) {
            // A read whose samples were all dropped is the fault as it is meant: the stream goes on.
            auto fault = injectedFault("EmulonGetTimesAndValues");
            if (fault && !scenario::isPassingFault(*fault)) {
                cutShortBy = std::move(fault);
                done = true;
            }
        }
        // A live chunk: the recording's settings, with this read's samples alone.
        output::Recording chunk;
        if (live) chunk = recording;
        output::Recording& target = live ? chunk : recording;
        // Ctrl+C ends the stream after this read, which still goes out.
        if (interruptRequested()) {
            interrupted = done = true;
            clearInterrupt();
        }
        for (int32_t i = 0; i < n; ++i) {
            const int64_t time = times[static_cast<std::size_t>(i)];
            // The samples due before this one (and before the end) that never came.
            const int64_t due = lastTime ? *lastTime + settings.streamIntervalMs : 0;
            const double skippedUntil = std::min(static_cast<double>(time), durationMs);
            if (skippedUntil > static_cast<double>(due))
                dropped += static_cast<int64_t>(
                    std::ceil((skippedUntil - static_cast<double>(due)) / settings.streamIntervalMs));
            if (time >= durationMs) {
                done = true;
                break;
            }
            lastTime = time;
            target.times.push_back(time);
            for (std::size_t t = 0; t < recording.traces.size(); ++t)
                target.traces[t].counts.push_back(counts[t][static_cast<std::size_t>(i)]);
        }
        streamed += live ? chunk.times.size() : 0;
        if (live) {
            if (format == output::Format::Csv)
                output::writeCsvRows(*live, chunk);
            else
                output::writeRawCounts(*live, chunk);
            if (live == &std::cout) flushStdout();
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        if (elapsed.count() > settings.durationSeconds + kGraceSeconds) done = true;
        if (lastTime && *lastTime + settings.streamIntervalMs >= durationMs) done = true;
        progress.update(elapsed.count());
        keepDriverTraceShort();
    }
    unit.stop();
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    // A further Ctrl+C while the file is written abandons the write.
    if (interrupted) clearInterrupt();
    if (!live) streamed = recording.sampleCount();
    // What went to stdout as it was read is out already.
    if (live != &std::cout) {
        nlohmann::json metadata = describeRun(settings, unit, channels, recording, overflow);
        metadata["samples"] = streamed;
        metadata["stream"]["interrupted"] = interrupted;
        metadata["stream"]["dropped_samples"] = dropped;
        metadata["stream"]["cut_short_by"] = cutShortBy ? nlohmann::json(*cutShortBy) : nlohmann::json(nullptr);
        if (!file) {
            deliver(settings, recording, std::move(metadata));
        } else {
            if (!live) output::writeRecording(file->stream(), format, recording);
            if (live && format == output::Format::Npy) {
                live->seekp(0);
                output::writeNpyHeader(*live, streamed, recording.traces.size());
            }
            commitWithSidecar(*file, settings, recording, std::move(metadata));
        }
    }
    if (!interrupted && !cutShortBy) return;
    const std::string count = std::to_string(streamed) + " samples";
    std::string kept;
    if (live == &std::cout)
        kept = "the stream ended after " + count;
    else if (settings.output.empty())
        kept = "the stream ended; the summary covers its " + count;
    else
        kept = "the stream ended; its " + count + " are in " + settings.output;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", elapsed.count());
    if (interrupted) throw CommandError(kExitInterrupted, "interrupted after " + std::string(seconds) + ": " + kept);
    throw CommandError(kExitFailure, "EmulonGetTimesAndValues refused a read after " + std::string(seconds) + ": " +
                                         *cutShortBy + "; " + kept);
}

}  // namespace emulon::cli
