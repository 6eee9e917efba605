#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include "binary_writers.h"
#include "command_error.h"
#include "commands.h"
#include "configuration.h"
#include "console.h"
#include "csv_writer.h"
#include "delivery.h"
#include "driver_trace.h"
#include "formats.h"
#include "interrupt.h"
#include "metadata.h"
#include "progress.h"
#include "standard_output.h"
#include "stream_run.h"
#include "unit.h"

namespace emulon::cli {

namespace {

// Polls often enough that reads stay small, without spinning.
constexpr int kPollMs = 20;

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

// The start of the live output, before any sample.
void startLive(std::ostream* live, output::Format format, const output::Recording& recording) {
    if (live == &std::cout) makeStdoutBinary();
    if (live && format == output::Format::Csv) output::writeCsvHeader(*live, recording);
    if (live && format == output::Format::Npy) output::writeNpyHeader(*live, 0, recording.traces.size());
}

void writeLiveChunk(std::ostream& live, output::Format format, const output::Recording& chunk) {
    if (format == output::Format::Csv)
        output::writeCsvRows(live, chunk);
    else
        output::writeRawCounts(live, chunk);
    if (&live == &std::cout) flushStdout();
}

// Reads the stream until it is over: into the recording, or, live, each
// read's samples out as they come, so that its memory stays that of one read
// however long it runs. Returns whether Ctrl+C ended it; counts the samples
// that went out live.
bool readUntilOver(StreamRun& run, const Settings& settings, output::Recording& recording, std::ostream* live,
                   std::size_t& streamed) {
    const output::Format format = settings.outputFormat();
    Progress progress("streaming", settings.durationSeconds, settings.quiet);
    bool interrupted = false;
    while (!run.over()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        // A live chunk: the recording's settings, with this read's samples alone.
        output::Recording chunk;
        if (live) chunk = recording;
        run.readInto(live ? chunk : recording);
        // Ctrl+C ends the stream after this read, which still goes out.
        if (interruptRequested()) {
            interrupted = true;
            run.end();
            clearInterrupt();
        }
        if (live) {
            streamed += chunk.times.size();
            writeLiveChunk(*live, format, chunk);
        }
        progress.update(run.elapsedSeconds());
        keepDriverTraceShort();
    }
    return interrupted;
}

// The stream's file with its sidecar, or its summary; what went to stdout as
// it was read is out already.
void deliverStream(const Settings& settings, const Unit& unit, const std::vector<ConfiguredChannel>& channels,
                   const output::Recording& recording, const StreamRun& run, std::optional<OutputFile>& file,
                   std::ostream* live, std::size_t streamed, bool interrupted) {
    nlohmann::json metadata = describeRun(settings, unit, channels, recording, run.overflow());
    metadata["samples"] = streamed;
    metadata["stream"]["interrupted"] = interrupted;
    metadata["stream"]["dropped_samples"] = run.droppedSamples();
    metadata["stream"]["cut_short_by"] = run.cutShortBy() ? nlohmann::json(*run.cutShortBy()) : nlohmann::json(nullptr);
    if (!file) {
        deliver(settings, recording, std::move(metadata));
        return;
    }
    const output::Format format = settings.outputFormat();
    if (!live) output::writeRecording(file->stream(), format, recording);
    if (live && format == output::Format::Npy) {
        live->seekp(0);
        output::writeNpyHeader(*live, streamed, recording.traces.size());
    }
    commitWithSidecar(*file, settings, recording, std::move(metadata));
}

// Why a stream ended before its duration, and where what it read went.
CommandError endedEarly(const Settings& settings, const StreamRun& run, double elapsedSeconds, bool toStdout,
                        std::size_t streamed, bool interrupted) {
    const std::string count = std::to_string(streamed) + " samples";
    std::string kept;
    if (toStdout)
        kept = "the stream ended after " + count;
    else if (settings.output.empty())
        kept = "the stream ended; the summary covers its " + count;
    else
        kept = "the stream ended; its " + count + " are in " + settings.output;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", elapsedSeconds);
    if (interrupted) return CommandError(kExitInterrupted, "interrupted after " + std::string(seconds) + ": " + kept);
    return CommandError(kExitFailure, "EmulonGetTimesAndValues refused a read after " + std::string(seconds) + ": " +
                                          *run.cutShortBy() + "; " + kept);
}

}  // namespace

void runStream(const Settings& settings) {
    const InterruptWatch interrupts;
    Unit unit(settings.model, settings.scenarioFile, settings.seed);
    const auto channels = configureInputs(unit, settings);
    output::Recording recording = recordingOf(unit, channels);
    timeAsStream(recording, settings.streamIntervalMs);

    std::optional<OutputFile> file;
    if (!settings.output.empty() && settings.output != "-") file.emplace(settings.output);
    std::ostream* const live = liveSink(settings, file);
    startLive(live, settings.outputFormat(), recording);

    StreamRun run(unit, settings, recording);
    std::size_t streamed = 0;
    const bool interrupted = readUntilOver(run, settings, recording, live, streamed);
    run.stop();
    const double elapsedSeconds = run.elapsedSeconds();
    // A further Ctrl+C while the file is written abandons the write.
    if (interrupted) clearInterrupt();
    if (!live) streamed = recording.sampleCount();
    if (live != &std::cout) deliverStream(settings, unit, channels, recording, run, file, live, streamed, interrupted);
    if (interrupted || run.cutShortBy())
        throw endedEarly(settings, run, elapsedSeconds, live == &std::cout, streamed, interrupted);
}

}  // namespace emulon::cli
