// Scenarios: the signals of every unit, read from a JSON document, so that an
// application that never sets a signal still sees one. The parser is pure: it
// takes the document and a way to read the recordings it names, and returns
// a complete scenario or the reason it has none; it never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/faults.h"
#include "scenario/outcome.h"
#include "scenario/timed/timed_recording.h"

namespace emulon {
struct DeviceDescriptor;
}  // namespace emulon

namespace emulon::scenario {

// The latest version; every earlier one keeps its meaning.
constexpr int64_t kScenarioVersion = 2;
constexpr std::size_t kMaxScenarioBytes = std::size_t{16} * 1024 * 1024;
// The model entry that serves every model without one of its own.
constexpr char kAnyModel[] = "*";
// The input number of "EXT"; channels A to D are 0 to 3.
constexpr int32_t kExternalInput = 4;

// A timed recording replayed on an input: the input sees the trace's value
// x scale + offset, the recording's time running `speed` times as fast as
// the unit's from `start` seconds into it at the unit's time 0.
struct TimedReplay {
    std::shared_ptr<const TimedTrace> trace;  // null where recordings were not read
    float scale = 1.0f;
    float offset = 0.0f;
    double speed = 1.0;
    double start = 0.0;
};

// What one input carries once the unit is open.
struct InputSignal {
    int32_t input = 0;  // 0..3 for A..D, kExternalInput
    int32_t waveType = 0;
    float frequency = 0.0f;
    float amplitude = 0.0f;
    float offset = 0.0f;
    std::shared_ptr<const std::vector<float>> recording;  // volts over one period; null for a wave
    std::optional<TimedReplay> capture;  // in place of the wave and the recording
    bool locked = false;
};

struct ModelEntry {
    bool unplugged = false;
    std::vector<InputSignal> inputs;
    double clockRate = 1.0;  // the unit's time per real time
    FaultPlan faults;
};

struct Scenario {
    std::optional<uint64_t> seed;
    std::map<std::string, ModelEntry, std::less<>> models;  // by model name, or kAnyModel

    // The model's own entry, else the one for any model, else none.
    const ModelEntry* entryFor(std::string_view modelName) const;
};

// A recording as its reader gives it: the file's text, or, from a reader
// that keeps recordings across opens, its values (then no text is parsed).
struct RecordingContents {
    std::string text;
    std::shared_ptr<const std::vector<float>> volts;
};
// Reads the recording a scenario names, by the name as written there, or
// gives the reason it could not be read.
using RecordingReader = std::function<Outcome<RecordingContents>(const std::string& name)>;
// Reads one trace of a timed recording a scenario names; its reason follows
// the file's name.
using CaptureReader =
    std::function<Outcome<std::shared_ptr<const TimedTrace>>(const std::string& name, const TraceChoice& choice)>;

// Parses and checks a whole document: on success every value is within
// the bounds the exported functions accept; a failure names the line and
// column where there is one. With a model in use named, only
// the recordings of the entry that serves it are read (an open needs no
// others); the other entries' recordings stay null.
Outcome<Scenario> parseScenario(std::string_view document, const RecordingReader& readRecording,
                                std::string_view modelInUse = {}) noexcept;
// The same, with the reader of timed recordings (the one above refuses them).
Outcome<Scenario> parseScenario(std::string_view document, const RecordingReader& readRecording,
                                const CaptureReader& readCapture, std::string_view modelInUse = {}) noexcept;

// Reads the file at path (at most kMaxScenarioBytes) and parses it; the
// recordings it names are read relative to its folder, and kept while their
// files are unchanged.
Outcome<Scenario> loadScenarioFile(const std::string& path, std::string_view modelInUse = {}) noexcept;

// One trace of the timed recording at path, kept while its file is unchanged.
Outcome<std::shared_ptr<const TimedTrace>> readCaptureFile(const std::string& path, const TraceChoice& choice);

// Reads a whole file of at most maxBytes, as data only.
Outcome<std::string> readFileContents(const std::string& path, std::size_t maxBytes);

// Whether a model has an input: a channel within its count, or the external
// trigger input where it has one.
bool hasInput(const DeviceDescriptor& model, int32_t input);

}  // namespace emulon::scenario
