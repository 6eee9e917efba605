// OS threads that run one entry function, with an exit code and a timed join.
#pragma once

#include <cstdint>
#include <memory>

// A thread's starter yields to it once it runs.
#include "platform/this_thread.h"

namespace emulon::platform {

using ThreadEntry = uint32_t (*)(void* argument);

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

enum class JoinResult { Ended, TimedOut, Failed };

class NativeThread {
public:
    // Starts entry(argument) on a new thread through the runtime's thread
    // start. Returns once the thread has begun running, or nullptr with the
    // OS error code in *errorCode when the OS refuses.
    static std::unique_ptr<NativeThread> start(ThreadEntry entry, void* argument, uint32_t* errorCode);

    // Releases the handle; a thread still running is not waited for.
    ~NativeThread();
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    // Waits at most timeoutMs (kWaitForever: no limit) for the entry to
    // return. On Failed, *errorCode holds the OS error code.
    JoinResult join(uint32_t timeoutMs, uint32_t* errorCode);

    // The entry's result, once a join has returned Ended.
    uint32_t exitCode() const;

    // False in a child process forked after the start: the thread was not
    // copied into it, so there is nothing to stop or wait for.
    bool startedInThisProcess() const;

    struct Impl;

private:
    explicit NativeThread(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Set by the library's unload notification while the loader holds its lock:
// a thread cannot then finish its exit, so joins wait only until the entry has
// returned and the thread is parked in a kernel wait, then end it there.
void setJoinsUnderLoaderLock(bool underLoaderLock);

}  // namespace emulon::platform
