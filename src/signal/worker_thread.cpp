/*
 * Runs an IRunnable's run() on a native thread and keeps one flag, running_, that says whether it
 * is still going. start() raises the flag and creates the thread, threadEntry() lowers it when the
 * target returns, and stop() merely forwards the request to the target. A caller that needs the
 * thread gone calls join() after stop().
 */
#include "signal/worker_thread.h"

namespace emulon {

namespace {
const char kAlreadyStarted[] = "Thread already started.";
const char kTargetRequired[] = "An object implementing the IRunnable interface required.";
const char kNotCreated[] = "Thread not yet created, call the start() method.";
}  // namespace

ThreadError::ThreadError(const char* text) : message_(text), hasOsErrorCode_(false), osErrorCode_(0) {}

ThreadError::ThreadError(uint32_t osErrorCode)
    : message_("OS error " + std::to_string(osErrorCode)), hasOsErrorCode_(true), osErrorCode_(osErrorCode) {}

WorkerThread::WorkerThread(IRunnable* target) : target_(target) {}

WorkerThread::~WorkerThread() = default;

void WorkerThread::start(IRunnable* target) {
    if (running_.load(std::memory_order_acquire)) throw ThreadError(kAlreadyStarted);
    if (thread_ != nullptr) {
        // The earlier thread's run() has returned; reap it before its handle goes.
        uint32_t ignored = 0;
        thread_->join(kWaitForever, &ignored);
        thread_.reset();
    }
    // A null argument keeps the target from the constructor or an earlier start().
    if (target != nullptr) target_ = target;
    if (target_ == nullptr) throw ThreadError(kTargetRequired);

    // Raised before the thread exists: set afterwards, it could overwrite the false stored by a
    // run() that had already returned.
    running_.store(true, std::memory_order_release);
    uint32_t errorCode = 0;
    std::unique_ptr<platform::NativeThread> created;
    try {
        created = platform::NativeThread::start(&WorkerThread::threadEntry, this, &errorCode);
    } catch (...) {
        running_.store(false, std::memory_order_release);
        throw;
    }
    if (created == nullptr) {
        running_.store(false, std::memory_order_release);
        throw ThreadError(errorCode);
    }
    thread_ = std::move(created);
    platform::yieldThread();
}

void WorkerThread::join(uint32_t timeoutMs) {
    requireThread();
    uint32_t errorCode = 0;
    // A wait that times out does not throw, so returning from here with a finite timeout does not
    // prove the thread ended.
    if (thread_->join(timeoutMs, &errorCode) == platform::JoinResult::Failed) throw ThreadError(errorCode);
}

void WorkerThread::stop() {
    if (running_.load(std::memory_order_acquire)) target_->stop();
}

void WorkerThread::requireThread() const {
    if (thread_ == nullptr) throw ThreadError(kNotCreated);
}

int32_t WorkerThread::run() { return static_cast<int32_t>(threadEntry(this)); }

uint32_t WorkerThread::threadEntry(void* worker) {
    auto* self = static_cast<WorkerThread*>(worker);
    // Repeats start()'s store for run(), which enters here directly on the caller's thread.
    self->running_.store(true, std::memory_order_release);
    const int32_t result = self->target_->run();
    self->running_.store(false, std::memory_order_release);
    // A result of -1 travels as 4294967295; run() casts it back.
    return static_cast<uint32_t>(result);
}

uint32_t WorkerThread::exitCode() const { return thread_ != nullptr ? thread_->exitCode() : 0; }

}  // namespace emulon
