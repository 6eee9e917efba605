// WorkerThread: owns one OS thread and runs one IRunnable on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/thread.h"
#include "signal/runnable.h"

namespace emulon {

// Raised by WorkerThread: carries either a text or the OS's error code.
class ThreadError : public std::exception {
public:
    explicit ThreadError(const char* text);
    explicit ThreadError(uint32_t osErrorCode);

    const char* what() const noexcept override { return message_.c_str(); }
    bool hasOsErrorCode() const { return hasOsErrorCode_; }
    uint32_t osErrorCode() const { return osErrorCode_; }

private:
    std::string message_;
    bool hasOsErrorCode_;
    uint32_t osErrorCode_;
};

class WorkerThread {
public:
    static constexpr uint32_t kWaitForever = platform::kWaitForever;

    explicit WorkerThread(IRunnable* target);
    // Releases the thread handle; the owner stops and joins first.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Creates the thread; a null target keeps the one given before.
    void start(IRunnable* target = nullptr);
    // Waits at most timeoutMs for the thread to end; a timeout is not reported.
    void join(uint32_t timeoutMs);
    // Forwards to the target's stop() while the thread runs.
    void stop();
    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    void requireThread() const;
    // Runs the target on the calling thread exactly as the thread entry does.
    int32_t run();
    // The entry handed to the OS, with the WorkerThread as its argument.
    static uint32_t threadEntry(void* worker);
    // The exit code of the thread, once it has been joined.
    uint32_t exitCode() const;
    // False in a child process forked after the thread was started: there it
    // does not exist, so it can be neither stopped nor joined.
    bool startedInThisProcess() const { return thread_ == nullptr || thread_->startedInThisProcess(); }

private:
    // Set before the thread is created, so that stop() and join() cover a
    // thread that exists but has not yet entered run().
    std::atomic<bool> running_{false};
    std::unique_ptr<platform::NativeThread> thread_;
    IRunnable* target_;
};

}  // namespace emulon
