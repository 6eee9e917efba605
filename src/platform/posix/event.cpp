/*
 * Builds the event from a flag under a mutex and a condition variable that announces its change;
 * waiters test the flag first, so an earlier set is not missed.
 */
#include "platform/event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace emulon::platform {

struct ManualResetEvent::Impl {
    std::mutex mutex;
    std::condition_variable signalled;
    bool isSet = false;
};

ManualResetEvent::ManualResetEvent() : impl_(std::make_unique<Impl>()) {}
ManualResetEvent::~ManualResetEvent() = default;

void ManualResetEvent::set() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->isSet = true;
    }
    impl_->signalled.notify_all();
}

void ManualResetEvent::reset() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->isSet = false;
}

void ManualResetEvent::wait() {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // A waiter that gets the lock only after a reset() finds the flag false and goes on sleeping.
    impl_->signalled.wait(lock, [this] { return impl_->isSet; });
}

bool ManualResetEvent::waitFor(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->signalled.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return impl_->isSet; });
}

}  // namespace emulon::platform
