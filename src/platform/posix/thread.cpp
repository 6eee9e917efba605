#include "platform/thread.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace emulon::platform {

namespace {

// Counts the forks this process came from; a thread started before one
// belongs to an ancestor. Registered at load (and removed again by glibc at
// unload of the library).
std::atomic<uint32_t> gForkGeneration{0};

void onForkInChild() { gForkGeneration.fetch_add(1, std::memory_order_relaxed); }

const int gForkHandlerRegistered = pthread_atfork(nullptr, nullptr, &onForkInChild);

// Shared between the handle and the running thread, so that a handle released
// without a join leaves the thread valid state to finish in.
struct CompletionState {
    std::mutex mutex;
    std::condition_variable ended;
    bool hasEnded = false;
    uint32_t exitCode = 0;
};
}  // namespace

struct NativeThread::Impl {
    std::shared_ptr<CompletionState> state;
    std::thread thread;
    uint32_t forkGeneration = gForkGeneration.load(std::memory_order_relaxed);
};

NativeThread::NativeThread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NativeThread::~NativeThread() {
    if (!impl_->thread.joinable()) return;
    // An ancestor's thread handle names no thread here: it is let go untouched.
    auto* untouched = startedInThisProcess() ? nullptr : new (std::nothrow) std::thread(std::move(impl_->thread));
    static_cast<void>(untouched);
    if (impl_->thread.joinable()) impl_->thread.detach();
}

bool NativeThread::startedInThisProcess() const {
    static_cast<void>(gForkHandlerRegistered);
    return impl_->forkGeneration == gForkGeneration.load(std::memory_order_relaxed);
}

std::unique_ptr<NativeThread> NativeThread::start(ThreadEntry entry, void* argument, uint32_t* errorCode) {
    auto impl = std::make_unique<Impl>();
    impl->state = std::make_shared<CompletionState>();
    std::shared_ptr<CompletionState> state = impl->state;
    try {
        impl->thread = std::thread([state, entry, argument] {
            const uint32_t code = entry(argument);
            std::lock_guard<std::mutex> lock(state->mutex);
            state->exitCode = code;
            state->hasEnded = true;
            state->ended.notify_all();
        });
    } catch (const std::system_error& error) {
        if (errorCode != nullptr) *errorCode = static_cast<uint32_t>(error.code().value());
        return nullptr;
    }
    return std::unique_ptr<NativeThread>(new NativeThread(std::move(impl)));
}

JoinResult NativeThread::join(uint32_t timeoutMs, uint32_t* errorCode) {
    if (!startedInThisProcess()) {
        if (errorCode != nullptr) *errorCode = ECHILD;
        return JoinResult::Failed;
    }
    CompletionState& state = *impl_->state;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        if (timeoutMs == kWaitForever) {
            state.ended.wait(lock, [&state] { return state.hasEnded; });
        } else if (!state.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [&state] { return state.hasEnded; })) {
            return JoinResult::TimedOut;
        }
    }
    // The entry has returned; the thread only has its own exit left.
    if (impl_->thread.joinable()) impl_->thread.join();
    return JoinResult::Ended;
}

uint32_t NativeThread::exitCode() const {
    std::lock_guard<std::mutex> lock(impl_->state->mutex);
    return impl_->state->exitCode;
}

// POSIX loaders let a thread finish its exit while a library is unloaded.
void setJoinsUnderLoaderLock(bool) {}

}  // namespace emulon::platform
