// What the instrument's own thread needs of the operating system: the
// thread, a lock, and a wake-up to sleep on with a time limit. The standard
// library's on POSIX; Windows' own there, since the MinGW runtime in use has
// no std::thread, std::mutex or condition variable.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace emulon::panel {

// For std::lock_guard and std::unique_lock.
class WorkerLock {
public:
    WorkerLock();
    ~WorkerLock();
    WorkerLock(const WorkerLock&) = delete;
    WorkerLock& operator=(const WorkerLock&) = delete;
    void lock();
    void unlock();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A signal that one waiter takes: a signal given while none waits wakes the next wait at once.
class WorkerWakeup {
public:
    WorkerWakeup();
    ~WorkerWakeup();
    WorkerWakeup(const WorkerWakeup&) = delete;
    WorkerWakeup& operator=(const WorkerWakeup&) = delete;
    void signal();
    // Returns once signalled or after at most limit.
    void wait(std::chrono::milliseconds limit);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Runs body on a thread of its own; the destructor waits for it to return.
// Throws std::runtime_error when the system gives no thread.
class WorkerThread {
public:
    explicit WorkerThread(std::function<void()> body);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace emulon::panel
