#include "platform/thread.h"

#include <process.h>
#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <new>
#include <utility>

namespace emulon::platform {

namespace {

std::atomic<bool> gJoinsUnderLoaderLock{false};

// Handed to the new thread, which frees it once it has copied it.
struct StartBlock {
    ThreadEntry entry;
    void* argument;
    HANDLE entered;   // set once the thread runs library code
    HANDLE finished;  // set once the entry has returned
    HANDLE release;   // the thread may leave once this is set
};

// After the entry returns, the thread signals `finished` and parks on
// `release` before it touches anything else: a joiner that holds the loader
// lock (unload) cannot wait for a full thread exit, which needs that lock, but
// can end a thread parked in a kernel wait, which holds no lock of the process.
unsigned __stdcall trampoline(void* raw) {
    const StartBlock block = *static_cast<StartBlock*>(raw);
    delete static_cast<StartBlock*>(raw);
    SetEvent(block.entered);
    const uint32_t code = block.entry(block.argument);
    SetEvent(block.finished);
    WaitForSingleObject(block.release, INFINITE);
    return code;
}

HANDLE newEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

struct NativeThread::Impl {
    HANDLE thread = nullptr;
    HANDLE finished = nullptr;
    HANDLE release = nullptr;
    bool joined = false;
};

NativeThread::NativeThread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NativeThread::~NativeThread() {
    if (impl_->thread != nullptr) CloseHandle(impl_->thread);
    // A thread that was never joined may still signal these; leave them open.
    if (impl_->joined) {
        CloseHandle(impl_->finished);
        CloseHandle(impl_->release);
    }
}

std::unique_ptr<NativeThread> NativeThread::start(ThreadEntry entry, void* argument, uint32_t* errorCode) {
    auto impl = std::make_unique<Impl>();
    HANDLE entered = newEvent();
    impl->finished = newEvent();
    impl->release = newEvent();
    auto* block = new (std::nothrow) StartBlock{entry, argument, entered, impl->finished, impl->release};
    uintptr_t handle = 0;
    if (entered != nullptr && impl->finished != nullptr && impl->release != nullptr && block != nullptr) {
        handle = _beginthreadex(nullptr, 0, trampoline, block, 0, nullptr);
    }
    const DWORD lastError = GetLastError();
    if (handle == 0) {
        delete block;
        for (HANDLE h : {entered, impl->finished, impl->release}) {
            if (h != nullptr) CloseHandle(h);
        }
        if (errorCode != nullptr) *errorCode = lastError != 0 ? lastError : ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    impl->thread = reinterpret_cast<HANDLE>(handle);
    // Wait until the thread is past the loader's attach notifications, so that
    // an unload that follows can always reach it.
    WaitForSingleObject(entered, INFINITE);
    CloseHandle(entered);
    return std::unique_ptr<NativeThread>(new NativeThread(std::move(impl)));
}

JoinResult NativeThread::join(uint32_t timeoutMs, uint32_t* errorCode) {
    HANDLE endings[2] = {impl_->finished, impl_->thread};
    const DWORD waited = WaitForMultipleObjects(2, endings, FALSE, timeoutMs);
    if (waited == WAIT_TIMEOUT) return JoinResult::TimedOut;
    if (waited == WAIT_FAILED) {
        if (errorCode != nullptr) *errorCode = GetLastError();
        return JoinResult::Failed;
    }
    if (gJoinsUnderLoaderLock.load()) {
        // Parked on `release` (or already gone, when the process is ending).
        TerminateThread(impl_->thread, 0);
    } else {
        SetEvent(impl_->release);
    }
    WaitForSingleObject(impl_->thread, INFINITE);
    impl_->joined = true;
    return JoinResult::Ended;
}

uint32_t NativeThread::exitCode() const {
    DWORD code = 0;
    GetExitCodeThread(impl_->thread, &code);
    return code;
}

void yieldThread() { Sleep(0); }

void setJoinsUnderLoaderLock(bool underLoaderLock) { gJoinsUnderLoaderLock.store(underLoaderLock); }

}  // namespace emulon::platform
