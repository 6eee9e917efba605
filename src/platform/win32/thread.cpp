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
    HANDLE release;   // set by a normal join: the parked thread may return
};

// Address space reserved for each thread's stack. A trigger search needs a few
// kilobytes; the system's default of 1 MB per thread, for every unit that may
// be open with five inputs each, would take a tenth of a 32-bit process's
// address space.
constexpr unsigned kStackReservation = 256u * 1024u;

// SetEvent and ExitThread have the shape of an asynchronous procedure call on
// both architectures (one pointer-sized argument, the system's calling
// convention; a result is ignored), so they can be queued as such and run in
// system code alone.
template <typename SystemFunction>
PAPCFUNC asQueuedCall(SystemFunction* function) {
    return reinterpret_cast<PAPCFUNC>(reinterpret_cast<void (*)()>(function));
}

// After the entry returns, the thread signals `finished` and parks in an
// alertable wait for `release`. A normal join sets `release`, and the thread
// returns as usual. A join under the loader lock (unload) cannot wait for the
// thread's end, which needs that lock, and the library is gone once the lock
// is let go: see endParkedThread.
unsigned __stdcall trampoline(void* raw) {
    const StartBlock block = *static_cast<StartBlock*>(raw);
    delete static_cast<StartBlock*>(raw);
    SetEvent(block.entered);
    const uint32_t code = block.entry(block.argument);
    SetEvent(block.finished);
    // Calls queued to the thread by someone else end the wait too: it parks again.
    while (WaitForSingleObjectEx(block.release, INFINITE, TRUE) == WAIT_IO_COMPLETION) {
    }
    return code;
}

// Ends a thread whose entry has returned, through its normal exit, without
// waiting for that exit. With the thread suspended, two system calls are
// queued to it: SetEvent(parked), then ExitThread. The system runs every call
// queued to a thread in one go, from its alertable wait, before that wait
// returns; so once `parked` is set the thread runs no library code again. It
// finishes its exit, stack and all, when the loader lets go of its lock.
// When the process is ending the thread is already gone, and every call here
// fails harmlessly. Returns whether the thread is known to be done with the
// library, its handles included.
bool endParkedThread(HANDLE thread) {
    HANDLE parked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const bool suspended = SuspendThread(thread) != static_cast<DWORD>(-1);
    const bool acknowledged =
        parked != nullptr && QueueUserAPC(asQueuedCall(&SetEvent), thread, reinterpret_cast<ULONG_PTR>(parked)) != 0;
    QueueUserAPC(asQueuedCall(&ExitThread), thread, 0);
    if (suspended) ResumeThread(thread);
    if (acknowledged) {
        HANDLE endings[2] = {parked, thread};
        WaitForMultipleObjects(2, endings, FALSE, INFINITE);
    }
    if (parked != nullptr) CloseHandle(parked);
    return acknowledged;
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
    // A thread that was never joined may still use them; leave them open.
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
        handle =
            _beginthreadex(nullptr, kStackReservation, trampoline, block, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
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
        // Unconfirmed, the thread may still be waiting on its events.
        impl_->joined = endParkedThread(impl_->thread);
        return JoinResult::Ended;
    }
    if (SetEvent(impl_->release) == 0) {
        const DWORD error = GetLastError();
        if (WaitForSingleObject(impl_->thread, 0) == WAIT_TIMEOUT) {
            // Still parked, and nothing can wake it.
            if (errorCode != nullptr) *errorCode = error;
            return JoinResult::Failed;
        }
    }
    WaitForSingleObject(impl_->thread, INFINITE);
    impl_->joined = true;
    return JoinResult::Ended;
}

// Windows has no fork: every thread handle names a thread of this process.
bool NativeThread::startedInThisProcess() const { return true; }

uint32_t NativeThread::exitCode() const {
    DWORD code = 0;
    GetExitCodeThread(impl_->thread, &code);
    return code;
}

void setJoinsUnderLoaderLock(bool underLoaderLock) { gJoinsUnderLoaderLock.store(underLoaderLock); }

}  // namespace emulon::platform
