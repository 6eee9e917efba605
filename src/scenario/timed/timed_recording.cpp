/*
 * Chooses a reader by the first bytes of the source, then checks the sample rate of the trace it
 * returns. CSV has no signature, so it takes whatever the other formats do not claim. The helpers
 * at the top are shared with the readers, which keeps their reasons worded alike; each reason is a
 * phrase meant to follow a file's name.
 */
#include "scenario/timed/timed_recording.h"

#include <cmath>
#include <cstdio>

#include "trace/excerpt.h"

namespace emulon::scenario {

std::string traceLabel(const std::string& name) { return "trace " + quotedExcerpt(name); }

std::string missingTrace(const TraceChoice& choice, const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + quotedExcerpt(name);
    if (!choice.name.empty()) return "has no trace " + quotedExcerpt(choice.name) + " (its traces: " + list + ")";
    return "has no trace " + std::to_string(choice.number) + " (it has " + std::to_string(names.size()) +
           (names.size() == 1 ? " trace: " : " traces: ") + list + ")";
}

std::string sampleProblem(const std::vector<float>& samples) {
    if (samples.size() < 2) return "holds " + std::to_string(samples.size()) + " samples, fewer than 2";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!std::isfinite(samples[i])) {
            return "sample " + std::to_string(i + 1) + " is " + (std::isnan(samples[i]) ? "NaN" : "infinite");
        }
    }
    return "";
}

namespace {

Outcome<TimedTrace> readAnyFormat(ByteSource& bytes, const TraceChoice& choice) {
    char magic[12] = {};
    // False for a source shorter than 12 bytes, in which case the two full signatures are not
    // compared and only the shorter tests below apply.
    const bool headed = bytes.readAt(0, magic, sizeof magic);
    if (headed && std::string_view(magic, 4) == "PK\x03\x04") return readSigrokSession(bytes, choice);
    if (headed && std::string_view(magic, 4) == "RIFF" && std::string_view(magic + 8, 4) == "WAVE") {
        return readWav(bytes, choice);
    }
    // A zip that lost its start still ends as one.
    if (bytes.size() >= 4 && bytes.readAt(0, magic, 2) && std::string_view(magic, 2) == "PK") {
        return readSigrokSession(bytes, choice);
    }
    return readCsvCapture(bytes, choice);
}

}  // namespace

Outcome<TimedTrace> readTimedRecording(ByteSource& bytes, const TraceChoice& choice) {
    // A failure passes through with its own reason. The range test that follows is negated so that
    // a NaN rate is refused too.
    Outcome<TimedTrace> trace = readAnyFormat(bytes, choice);
    // Beyond these no instrument samples; a rate so far out only rounds away.
    if (trace && !(trace->sampleRate >= kLowestSampleRate && trace->sampleRate <= kHighestSampleRate)) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.6g", trace->sampleRate);
        return Failure{"has a sample rate of " + std::string(rate) + " Hz, outside 0.001 Hz to 100 GHz"};
    }
    return trace;
}

}  // namespace emulon::scenario
