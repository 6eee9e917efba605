// Timed recordings read from their files, and kept while the files are
// unchanged: a scenario that feeds several inputs from one file, or a unit
// opened again and again, reads a trace once.
#include <atomic>
#include <deque>
#include <map>

#include "platform/data_file.h"
#include "platform/spin_guard.h"
#include "scenario/scenario.h"
#include "scenario/timed/file_bytes.h"
#include "trace/excerpt.h"

namespace emulon::scenario {

namespace {

// Longer than any path the system opens, so that only a name it refuses is cut.
constexpr std::size_t kLongestPath = 4096;
constexpr std::size_t kMostTraces = 8;
constexpr std::size_t kMostSamples = 2 * kMaxTimedSamples;

class CaptureCache {
public:
    std::shared_ptr<const TimedTrace> find(const std::string& key, const platform::FileIdentity& identity) {
        const platform::SpinGuard lock(busy_);
        for (const Entry& entry : entries_) {
            if (entry.key == key && entry.identity == identity) return entry.trace;
        }
        return nullptr;
    }

    void keep(const std::string& key, const platform::FileIdentity& identity,
              std::shared_ptr<const TimedTrace> trace) {
        const platform::SpinGuard lock(busy_);
        for (auto at = entries_.begin(); at != entries_.end(); ++at) {
            if (at->key == key) {
                samples_ -= at->trace->samples.size();
                entries_.erase(at);
                break;
            }
        }
        samples_ += trace->samples.size();
        entries_.push_back(Entry{key, identity, std::move(trace)});
        // The oldest go first; the newest stays even when it alone is over.
        while (entries_.size() > 1 && (entries_.size() > kMostTraces || samples_ > kMostSamples)) {
            samples_ -= entries_.front().trace->samples.size();
            entries_.pop_front();
        }
    }

private:
    struct Entry {
        std::string key;
        platform::FileIdentity identity;
        std::shared_ptr<const TimedTrace> trace;
    };

    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::deque<Entry> entries_;
    std::size_t samples_ = 0;
};

CaptureCache& captureCache() {
    static CaptureCache cache;
    return cache;
}

}  // namespace

Outcome<std::shared_ptr<const TimedTrace>> readCaptureFile(const std::string& path, const TraceChoice& choice) {
    const std::string quoted = quotedExcerpt(path, kLongestPath);
    std::string error;
    const std::unique_ptr<platform::DataFile> file = platform::DataFile::open(path, &error);
    if (file == nullptr) return Failure{quoted + " " + error};
    const std::string key = path + '\n' + choice.name + '\n' + std::to_string(choice.number);
    std::shared_ptr<const TimedTrace> kept = captureCache().find(key, file->identity());
    if (kept != nullptr) return kept;
    FileBytes bytes(*file);
    Outcome<TimedTrace> trace = readTimedRecording(bytes, choice);
    if (!trace) return Failure{quoted + " " + trace.reason()};
    auto shared = std::make_shared<const TimedTrace>(*std::move(trace));
    captureCache().keep(key, file->identity(), shared);
    return shared;
}

}  // namespace emulon::scenario
