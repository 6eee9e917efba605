// Scenario and recording files, read as data only.
#include <deque>
#include <filesystem>
#include <map>
#include <atomic>
#include <system_error>

#include "platform/data_file.h"
#include "platform/thread.h"
#include "scenario/recorded_wave.h"
#include "scenario/scenario.h"
#include "trace/excerpt.h"

namespace emulon::scenario {

namespace {
namespace fs = std::filesystem;

// Longer than any path the system opens, so that only a name it refuses is cut.
constexpr std::size_t kLongestPath = 4096;

std::string quoted(const std::string& path) { return quotedExcerpt(path, kLongestPath); }

// Parsed recordings by path, kept while their files are unchanged, so that a
// scenario naming a large recording for many inputs and opened again and
// again reads it once. Bounded, the oldest going first.
class RecordingCache {
public:
    std::shared_ptr<const std::vector<float>> find(const std::string& path, const platform::FileIdentity& identity) {
        const Lock lock(busy_);
        const auto found = entries_.find(path);
        return found != entries_.end() && found->second.identity == identity ? found->second.volts : nullptr;
    }

    void keep(const std::string& path, const platform::FileIdentity& identity,
              std::shared_ptr<const std::vector<float>> volts) {
        const Lock lock(busy_);
        forget(path);
        values_ += volts->size();
        entries_.emplace(path, Entry{identity, std::move(volts)});
        order_.push_back(path);
        while (order_.size() > kMostFiles || values_ > kMostValues) forget(order_.front());
    }

private:
    static constexpr std::size_t kMostFiles = 8;
    static constexpr std::size_t kMostValues = 4 * static_cast<std::size_t>(kMaxRecordedValues);

    struct Entry {
        platform::FileIdentity identity;
        std::shared_ptr<const std::vector<float>> volts;
    };

    void forget(const std::string& path) {
        const auto found = entries_.find(path);
        if (found == entries_.end()) return;
        values_ -= found->second.volts->size();
        entries_.erase(found);
        for (auto at = order_.begin(); at != order_.end(); ++at) {
            if (*at == path) {
                order_.erase(at);
                break;
            }
        }
    }

    // Opens are made from one thread at a time, but an application may
    // break that rule; a spin suffices for so short a hold.
    class Lock {
    public:
        explicit Lock(std::atomic_flag& busy) : busy_(busy) {
            while (busy_.test_and_set(std::memory_order_acquire)) platform::yieldThread();
        }
        ~Lock() { busy_.clear(std::memory_order_release); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        std::atomic_flag& busy_;
    };

    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::map<std::string, Entry> entries_;
    std::deque<std::string> order_;
    std::size_t values_ = 0;
};

RecordingCache& recordingCache() {
    static RecordingCache cache;
    return cache;
}

// Reads what is left of an open file, at most maxBytes.
FileContents readOpened(platform::DataFile& file, const std::string& path, std::size_t maxBytes) {
    FileContents contents;
    // Read to one byte past the limit rather than trusting the size, which
    // may change while the file is read.
    constexpr std::size_t kChunk = 16 * 1024;
    char chunk[kChunk];
    for (;;) {
        const int64_t count = file.read(chunk, kChunk);
        if (count < 0) {
            contents.text.clear();
            contents.error = quoted(path) + " could not be read to its end";
            return contents;
        }
        if (count == 0) return contents;
        contents.text.append(chunk, static_cast<std::size_t>(count));
        if (contents.text.size() > maxBytes) {
            contents.text.clear();
            contents.error = quoted(path) + " is larger than " + std::to_string(maxBytes) + " bytes";
            return contents;
        }
    }
}

// A recording's values from the cache, else its text, parsed and kept here
// when it reads.
FileContents readRecording(const std::string& path) {
    std::string error;
    const std::unique_ptr<platform::DataFile> file = platform::DataFile::open(path, &error);
    if (file == nullptr) return FileContents{"", quoted(path) + " " + error, nullptr};
    FileContents contents;
    contents.recording = recordingCache().find(path, file->identity());
    if (contents.recording != nullptr) return contents;
    contents = readOpened(*file, path, kMaxRecordingBytes);
    if (!contents.error.empty()) return contents;
    RecordedWaveResult parsed = parseRecordedWave(contents.text);
    // A refused text goes back to the parser, which names the reason.
    if (!parsed.error.empty()) return contents;
    contents.text.clear();
    contents.recording = std::make_shared<const std::vector<float>>(std::move(parsed.volts));
    recordingCache().keep(path, file->identity(), contents.recording);
    return contents;
}

}  // namespace

FileContents readFileContents(const std::string& path, std::size_t maxBytes) {
    std::string error;
    const std::unique_ptr<platform::DataFile> file = platform::DataFile::open(path, &error);
    if (file == nullptr) return FileContents{"", quoted(path) + " " + error, nullptr};
    return readOpened(*file, path, maxBytes);
}

ParseResult loadScenarioFile(const std::string& path, std::string_view modelInUse) noexcept {
    ParseResult result;
    try {
        const FileContents document = readFileContents(path, kMaxScenarioBytes);
        if (!document.error.empty()) {
            result.error = "scenario " + document.error;
            return result;
        }
        // A recording is named relative to the scenario's folder, unless its
        // name is absolute.
        const fs::path folder = fs::path(path).parent_path();
        const RecordingReader reader = [&folder](const std::string& name) {
            const fs::path named(name);
            return readRecording((named.is_absolute() ? named : folder / named).string());
        };
        result = parseScenario(document.text, reader, modelInUse);
        if (!result.error.empty()) result.error = "scenario " + quoted(path) + ": " + result.error;
    } catch (...) {
        result.scenario.reset();
        result.error = "scenario " + quoted(path) + " cannot be read (out of memory)";
    }
    return result;
}

}  // namespace emulon::scenario
