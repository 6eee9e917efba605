// Timed recordings: a trace of a real instrument's capture with its sample
// rate, read from a sigrok session (.sr), a WAV file or a CSV export. The
// format is told by the content, not by the file's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scenario/outcome.h"
#include "scenario/timed/byte_source.h"

namespace emulon::scenario {

constexpr std::size_t kMaxTimedSamples = std::size_t{16} * 1024 * 1024;
constexpr double kLowestSampleRate = 1e-3;
constexpr double kHighestSampleRate = 1e11;

// Which trace of the file: by name, else by 1-based number, else the first.
struct TraceChoice {
    std::string name;
    int32_t number = 0;
};

struct TimedTrace {
    std::string format;  // "sigrok session", "WAV", "CSV"
    std::string traceName;
    double sampleRate = 0.0;  // Hz, from kLowestSampleRate to kHighestSampleRate
    // Volts (a WAV's full scale as +-1); finite, at least 2 of them.
    std::vector<float> samples;
};

// The chosen trace, or what is wrong with the file or the trace, in words
// that follow the file's name.
Outcome<TimedTrace> readTimedRecording(ByteSource& bytes, const TraceChoice& choice);

// The readers of each format, for the same contract.
Outcome<TimedTrace> readSigrokSession(ByteSource& bytes, const TraceChoice& choice);
Outcome<TimedTrace> readWav(ByteSource& bytes, const TraceChoice& choice);
Outcome<TimedTrace> readCsvCapture(ByteSource& bytes, const TraceChoice& choice);

// Shared by the readers: how a trace is named in a reason, the refusal of a
// trace the file lacks, and the check every trace's samples pass.
std::string traceLabel(const std::string& name);
std::string missingTrace(const TraceChoice& choice, const std::vector<std::string>& names);
// Empty when every sample is finite and there are at least 2 of them.
std::string sampleProblem(const std::vector<float>& samples);

}  // namespace emulon::scenario
