/*
 * Sends a finished recording to one of three places: a summary on stdout, the raw data on stdout,
 * or a file with a JSON sidecar. The choice rests on the output setting alone, and the data format
 * is asked for only when there is data to write. For files, data and sidecar are both written and
 * closed before either is committed.
 */
#include "delivery.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <utility>

#include "command_error.h"
#include "console.h"
#include "formats.h"
#include "measurement_json.h"
#include "metadata.h"
#include "number_text.h"
#include "output_file.h"
#include "standard_output.h"

namespace emulon::cli {

namespace {

void printSummary(const output::Recording& recording, const nlohmann::json& metadata) {
    std::cout << recording.model << ' ' << metadata.value("command", "") << ": " << recording.sampleCount()
              << " samples, " << output::secondsText(recording.intervalSeconds) << " apart";
    const auto stream = metadata.find("stream");
    // A recording without a stream entry, or a stream that lost nothing, gets no mention of
    // dropped samples.
    if (stream != metadata.end() && stream->value("dropped_samples", 0) > 0)
        std::cout << ", " << stream->value("dropped_samples", 0) << " dropped";
    if (const auto at = recording.triggerIndex()) {
        std::cout << ", trigger at sample " << *at;
        // The trigger may lie outside the recorded samples. The count is cast to a signed type
        // because a negative index compared with an unsigned one would turn into a huge number.
        // With 1000 samples, index 1000 is already after the block.
        if (*at < 0 || *at >= static_cast<long long>(recording.sampleCount()))
            std::cout << (*at < 0 ? " (before the block)" : " (after the block)");
    }
    std::cout << '\n';
    for (const auto& trace : recording.traces) {
        // The infinities give way to the first sample. They would remain if there were no samples,
        // which is why the line below prints 0.0 for an empty recording; the same test keeps the
        // mean from dividing by zero.
        double low = INFINITY, high = -INFINITY, sum = 0.0;
        for (std::size_t i = 0; i < recording.sampleCount(); ++i) {
            const double v = recording.volts(trace, i);
            low = std::fmin(low, v);
            high = std::fmax(high, v);
            sum += v;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%c  +/-%s %s: min %+.4f V  max %+.4f V  mean %+.4f V", trace.name,
                      output::voltsText(trace.fullScaleVolts).c_str(), trace.dcCoupled ? "DC" : "AC",
                      recording.sampleCount() ? low : 0.0, recording.sampleCount() ? high : 0.0,
                      recording.sampleCount() ? sum / static_cast<double>(recording.sampleCount()) : 0.0);
        std::cout << line << '\n';
    }
}

}  // namespace

void deliver(const Settings& settings, const output::Recording& recording, nlohmann::json metadata) {
    if (settings.output.empty()) {
        if (settings.summaryJson)
            std::cout << summaryJson(settings, recording).dump(2) << '\n';
        else
            printSummary(recording, metadata);
        return;
    }
    const output::Format format = settings.outputFormat();
    if (settings.output == "-") {
        // Has to precede the first byte of data. This branch also returns before the JSON summary,
        // which would otherwise run into the data on the same stream.
        makeStdoutBinary();
        output::writeRecording(std::cout, format, recording);
        flushStdout();
        return;
    }
    OutputFile data(settings.output);
    output::writeRecording(data.stream(), format, recording);
    commitWithSidecar(data, settings, recording, std::move(metadata));
    // Comes after the commit, so an exception while writing or committing leaves no summary on
    // stdout.
    if (settings.summaryJson) std::cout << summaryJson(settings, recording).dump(2) << '\n';
}

// Expects settings.output to name the file behind data, since the sidecar's name and the format
// are taken from the settings. The metadata is taken by value because the file's entry is added to
// it here.
void commitWithSidecar(OutputFile& data, const Settings& settings, const output::Recording& recording,
                       nlohmann::json metadata) {
    data.close();
    // Metadata beside a device or a FIFO would be a stray file next to it.
    std::optional<OutputFile> sidecar;
    if (data.isRegular()) {
        metadata["file"] = fileJson(settings.output, settings.outputFormat(), recording);
        // A new sidecar is readable by whoever may read the data, no one else.
        sidecar.emplace(settings.output + ".json", &data);
        sidecar->stream() << metadata.dump(2) << '\n';
        sidecar->close();
    }
    // Both are complete before either replaces its old file.
    data.commit();
    if (sidecar) sidecar->commit();
    const std::string note = rateRoundingNote(settings.outputFormat(), recording);
    // Goes to stderr, which keeps a JSON summary on stdout parseable.
    if (!note.empty()) std::cerr << "emulon: note: " << settings.output << ": " << note << '\n';
}

}  // namespace emulon::cli
