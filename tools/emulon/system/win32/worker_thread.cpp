#include "worker_thread.h"

#include <windows.h>
#include <process.h>

#include <stdexcept>
#include <string>

namespace emulon::panel {

struct WorkerLock::Impl {
    SRWLOCK lock = SRWLOCK_INIT;
};

WorkerLock::WorkerLock() : impl_(std::make_unique<Impl>()) {}
WorkerLock::~WorkerLock() = default;
void WorkerLock::lock() { AcquireSRWLockExclusive(&impl_->lock); }
void WorkerLock::unlock() { ReleaseSRWLockExclusive(&impl_->lock); }

struct WorkerWakeup::Impl {
    HANDLE event = nullptr;  // auto-reset: a wait takes the signal
};

WorkerWakeup::WorkerWakeup() : impl_(std::make_unique<Impl>()) {
    impl_->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (impl_->event == nullptr)
        throw std::runtime_error("no event for the panel's thread: error " + std::to_string(GetLastError()));
}

WorkerWakeup::~WorkerWakeup() { CloseHandle(impl_->event); }
void WorkerWakeup::signal() { SetEvent(impl_->event); }

void WorkerWakeup::wait(std::chrono::milliseconds limit) {
    WaitForSingleObject(impl_->event, static_cast<DWORD>(limit.count() < 0 ? 0 : limit.count()));
}

struct WorkerThread::Impl {
    std::function<void()> body;
    HANDLE thread = nullptr;

    static unsigned __stdcall run(void* self) {
        static_cast<Impl*>(self)->body();
        return 0;
    }
};

WorkerThread::WorkerThread(std::function<void()> body) : impl_(std::make_unique<Impl>()) {
    impl_->body = std::move(body);
    // Through the runtime's thread start, so that the thread has its own runtime state.
    const uintptr_t handle = _beginthreadex(nullptr, 0, &Impl::run, impl_.get(), 0, nullptr);
    if (handle == 0) throw std::runtime_error("no thread for the panel's instrument: error " + std::to_string(errno));
    impl_->thread = reinterpret_cast<HANDLE>(handle);
}

WorkerThread::~WorkerThread() {
    WaitForSingleObject(impl_->thread, INFINITE);
    CloseHandle(impl_->thread);
}

}  // namespace emulon::panel
