// Scenario and recording files, read as data only.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <atomic>
#include <system_error>

#include "platform/data_file.h"
#include "platform/spin_guard.h"
#include "scenario/recorded_wave.h"
#include "scenario/scenario.h"
#include "trace/excerpt.h"

namespace emulon::scenario {

namespace {
namespace fs = std::filesystem;

// Longer than any path the system opens, so that only a name it refuses is cut.
constexpr std::size_t kLongestPath = 4096;

std::string quoted(const std::string& path) { return quotedExcerpt(path, kLongestPath); }

// A recording's values, or why they were refused.
struct ParsedRecording {
    std::shared_ptr<const std::vector<float>> volts;  // null when refused
    std::string refusal;
};

// Recordings by path, parsed or refused, kept while their files are
// unchanged, so that a scenario naming a large recording for many inputs
// and opened again and again reads it once, and a refused one is refused
// again without being read. Bounded, the oldest going first.
class RecordingCache {
public:
    // None when the path's file is not kept as it is now.
    std::optional<ParsedRecording> find(const std::string& path, const platform::FileIdentity& identity) {
        const platform::SpinGuard lock(busy_);
        const auto found = entries_.find(path);
        if (found == entries_.end() || !(found->second.identity == identity)) return std::nullopt;
        return found->second.recording;
    }

    void keep(const std::string& path, const platform::FileIdentity& identity, const ParsedRecording& recording) {
        const platform::SpinGuard lock(busy_);
        forget(path);
        values_ += valuesOf(recording);
        entries_.emplace(path, Entry{identity, recording});
        order_.push_back(path);
        while (order_.size() > kMostFiles || values_ > kMostValues) forget(order_.front());
    }

private:
    static constexpr std::size_t kMostFiles = 8;
    // The largest recording, or several smaller ones.
    static constexpr std::size_t kMostValues = 2 * static_cast<std::size_t>(kMaxRecordedValues);

    struct Entry {
        platform::FileIdentity identity;
        ParsedRecording recording;
    };

    static std::size_t valuesOf(const ParsedRecording& recording) {
        return recording.volts != nullptr ? recording.volts->size() : 0;
    }

    void forget(const std::string& path) {
        const auto found = entries_.find(path);
        if (found == entries_.end()) return;
        values_ -= valuesOf(found->second.recording);
        entries_.erase(found);
        for (auto at = order_.begin(); at != order_.end(); ++at) {
            if (*at == path) {
                order_.erase(at);
                break;
            }
        }
    }

    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::map<std::string, Entry> entries_;
    std::deque<std::string> order_;
    std::size_t values_ = 0;
};

RecordingCache& recordingCache() {
    static RecordingCache cache;
    return cache;
}

std::string largerThan(const std::string& path, std::size_t maxBytes) {
    return quoted(path) + " is larger than " + std::to_string(maxBytes) + " bytes";
}

// Reads what is left of an open file, at most maxBytes.
Outcome<std::string> readOpened(platform::DataFile& file, const std::string& path, std::size_t maxBytes) {
    std::string text;
    // Room for the whole file as it was opened; a large one is not copied as it grows.
    text.reserve(static_cast<std::size_t>(std::min<uint64_t>(file.identity().size, maxBytes)) + 1);
    // Read to one byte past the limit rather than trusting the size, which
    // may change while the file is read.
    constexpr std::size_t kChunk = 16 * 1024;
    char chunk[kChunk];
    for (;;) {
        const int64_t count = file.read(chunk, kChunk);
        if (count < 0) return Failure{quoted(path) + " could not be read to its end"};
        if (count == 0) return text;
        text.append(chunk, static_cast<std::size_t>(count));
        if (text.size() > maxBytes) return Failure{largerThan(path, maxBytes)};
    }
}

// The values of the recording at path, parsed or refused once for each
// version of its file. A file that cannot be opened or read is not kept: it
// may be readable at the next open.
Outcome<ParsedRecording> parsedRecording(const std::string& path) {
    std::string error;
    const std::unique_ptr<platform::DataFile> file = platform::DataFile::open(path, &error);
    if (file == nullptr) return Failure{quoted(path) + " " + error};
    if (std::optional<ParsedRecording> kept = recordingCache().find(path, file->identity())) return *std::move(kept);
    if (file->identity().size > kMaxRecordingBytes) return Failure{largerThan(path, kMaxRecordingBytes)};
    Outcome<std::string> text = readOpened(*file, path, kMaxRecordingBytes);
    if (!text) return Failure{text.reason()};
    Outcome<std::vector<float>> parsed = parseRecordedWave(*text);
    ParsedRecording recording;
    if (parsed) {
        recording.volts = std::make_shared<const std::vector<float>>(*std::move(parsed));
    } else {
        recording.refusal = parsed.reason();
    }
    recordingCache().keep(path, file->identity(), recording);
    return recording;
}

// A recording named as written in the scenario, read from path: its values,
// or the reason as the parser words a refused text.
Outcome<RecordingContents> readRecording(const std::string& path, const std::string& name) {
    Outcome<ParsedRecording> recording = parsedRecording(path);
    if (!recording) return Failure{recording.reason()};
    if (recording->volts == nullptr) return Failure{quotedExcerpt(name) + ", " + recording->refusal};
    return RecordingContents{"", recording->volts};
}

}  // namespace

Outcome<std::string> readFileContents(const std::string& path, std::size_t maxBytes) {
    std::string error;
    const std::unique_ptr<platform::DataFile> file = platform::DataFile::open(path, &error);
    if (file == nullptr) return Failure{quoted(path) + " " + error};
    return readOpened(*file, path, maxBytes);
}

Outcome<Scenario> loadScenarioFile(const std::string& path, std::string_view modelInUse) noexcept {
    try {
        const Outcome<std::string> document = readFileContents(path, kMaxScenarioBytes);
        if (!document) return Failure{"scenario " + document.reason()};
        // A recording is named relative to the scenario's folder, unless its
        // name is absolute.
        const fs::path folder = fs::path(path).parent_path();
        const RecordingReader reader = [&folder](const std::string& name) {
            const fs::path named(name);
            return readRecording((named.is_absolute() ? named : folder / named).string(), name);
        };
        const CaptureReader captureReader = [&folder](const std::string& name, const TraceChoice& choice) {
            const fs::path named(name);
            return readCaptureFile((named.is_absolute() ? named : folder / named).string(), choice);
        };
        Outcome<Scenario> parsed = parseScenario(*document, reader, captureReader, modelInUse);
        if (!parsed) return Failure{"scenario " + quoted(path) + ": " + parsed.reason()};
        return parsed;
    } catch (...) {
        return Failure{"scenario " + quoted(path) + " cannot be read (out of memory)"};
    }
}

}  // namespace emulon::scenario
