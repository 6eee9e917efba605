// Timed recordings read from their files, and kept while the files are
// unchanged: a scenario that feeds several inputs from one file, or a unit
// opened again and again, reads a trace once.
#include <atomic>
#include <deque>
#include <map>

#include "platform/data_file.h"
#include "platform/this_thread.h"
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
        const Lock lock(busy_);
        for (const Entry& entry : entries_) {
            if (entry.key == key && entry.identity == identity) return entry.trace;
        }
        return nullptr;
    }

    void keep(const std::string& key, const platform::FileIdentity& identity,
              std::shared_ptr<const TimedTrace> trace) {
        const Lock lock(busy_);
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
