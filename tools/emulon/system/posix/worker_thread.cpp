#include "worker_thread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace emulon::panel {

struct WorkerLock::Impl {
    std::mutex mutex;
};

WorkerLock::WorkerLock() : impl_(std::make_unique<Impl>()) {}
WorkerLock::~WorkerLock() = default;
void WorkerLock::lock() { impl_->mutex.lock(); }
void WorkerLock::unlock() { impl_->mutex.unlock(); }

struct WorkerWakeup::Impl {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};

WorkerWakeup::WorkerWakeup() : impl_(std::make_unique<Impl>()) {}
WorkerWakeup::~WorkerWakeup() = default;

void WorkerWakeup::signal() {
    {
        const std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->signalled = true;
    }
    impl_->changed.notify_one();
}

void WorkerWakeup::wait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->changed.wait_for(lock, limit, [this] { return impl_->signalled; });
    impl_->signalled = false;
}

struct WorkerThread::Impl {
    std::thread thread;
};

WorkerThread::WorkerThread(std::function<void()> body) : impl_(std::make_unique<Impl>()) {
    impl_->thread = std::thread(std::move(body));
}

WorkerThread::~WorkerThread() { impl_->thread.join(); }

}  // namespace emulon::panel
