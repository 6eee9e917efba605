/*
 * Runs one loop on a worker thread that alternates between queued jobs and polls of the
 * instrument. After each of these it builds a fresh snapshot, which other threads read through a
 * shared pointer without touching the instrument. Answers to jobs gather under their tickets until
 * the server collects them. One lock guards the queue, the answers and the snapshot pointer, and
 * is not held during instrument calls or encoding.
 */
#include "instrument_worker.h"

#include <chrono>
#include <exception>
#include <mutex>

#include "panel_json.h"

namespace emulon::panel {

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

Response errorResponse(int status, const std::string& reason) {
    Response response;
    response.status = status;
    // The reason may hold bytes that are not UTF-8; without the replace handler dump would throw
    // on them.
    response.body = nlohmann::json{{"error", reason}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

}  // namespace

InstrumentWorker::InstrumentWorker(PanelInstrument& instrument, std::function<std::string(const Capture&)> encode)
    : instrument_(instrument), encode_(std::move(encode)) {
    // Done before the thread starts, so published() has a snapshot from the beginning and the
    // instrument is not yet shared.
    publish();
    thread_.emplace([this] { loop(); });
}

InstrumentWorker::~InstrumentWorker() {
    {
        const std::lock_guard<WorkerLock> lock(lock_);
        // The loop tests this flag before the queue, so jobs still waiting are dropped unanswered.
        stopping_ = true;
    }
    wake_.signal();
    thread_.reset();
}

void InstrumentWorker::submit(uint64_t ticket, Job job) {
    {
        const std::lock_guard<WorkerLock> lock(lock_);
        jobs_.emplace_back(ticket, std::move(job));
    }
    wake_.signal();
}

std::vector<std::pair<uint64_t, Response>> InstrumentWorker::finished() {
    const std::lock_guard<WorkerLock> lock(lock_);
    return std::exchange(finished_, {});
}

std::shared_ptr<const Published> InstrumentWorker::published() const {
    const std::lock_guard<WorkerLock> lock(lock_);
    return published_;
}

double InstrumentWorker::busySeconds() const {
    // Loaded once, so that the worker's reset to 0 between test and subtraction cannot give a huge
    // time.
    const int64_t since = busySinceNs_.load();
    return since == 0 ? 0.0 : static_cast<double>(nowNs() - since) * 1e-9;
}

void InstrumentWorker::publish() {
    auto next = std::make_shared<Published>();
    next->status = instrument_.status();
    next->settings = instrument_.settings();
    next->settingsNumber = instrument_.settingsNumber();
    next->positions = instrument_.positions();
    next->capture = instrument_.newest();
    {
        const std::lock_guard<WorkerLock> lock(lock_);
        // A capture is encoded once, however many clients ask for it.
        if (published_ && published_->capture == next->capture) next->captureBody = published_->captureBody;
    }
    // Encoding may take long, so it runs outside the lock, and readers get the previous snapshot
    // meanwhile.
    if (next->capture && !next->captureBody) next->captureBody = std::make_shared<const std::string>(encode_(*next->capture));
    const std::lock_guard<WorkerLock> lock(lock_);
    published_ = std::move(next);
}

void InstrumentWorker::loop() {
    auto next = Clock::now();
    for (;;) {
        std::pair<uint64_t, Job> job;
        // Waits at most once: after the wake-up the queue and the stop flag are looked at again,
        // then the loop goes on even without a job.
        for (bool waited = false;; waited = true) {
            {
                const std::lock_guard<WorkerLock> lock(lock_);
                if (stopping_) return;
                if (!jobs_.empty()) {
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                    break;
                }
            }
            // Rounded up: 0.3 ms left waits 1 ms, where rounding down would give 0 and leave
            // early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            if (left.count() <= 0 || waited) break;
            wake_.wait(left);
        }
        busySinceNs_ = nowNs();
        if (job.second) {
            Response response;
            try {
                response = job.second(instrument_);
            } catch (const BadRequest& error) {
                response = errorResponse(400, error.what());
            } catch (const std::exception& error) {
                response = errorResponse(500, error.what());
            }
            // Published before the answer is handed over, so a client that has its answer reads a
            // state that includes the change.
            publish();
            busySinceNs_ = 0;
            const std::lock_guard<WorkerLock> lock(lock_);
            finished_.emplace_back(job.first, std::move(response));
            continue;
        }
        // A wake-up ahead of time brought no job: the poll keeps its appointed moment.
        if (Clock::now() < next) {
            busySinceNs_ = 0;
            continue;
        }
        const auto wait = instrument_.poll();
        publish();
        busySinceNs_ = 0;
        next = Clock::now() + wait;
    }
}

}  // namespace emulon::panel
