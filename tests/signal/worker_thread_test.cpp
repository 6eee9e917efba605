/*
 * Runs a WorkerThread against a Probe target and checks its life cycle: starts that are refused, a
 * restart after an end, joins with and without a time limit, and stopping. The worker calls the
 * probe's run() on its own thread; run() sets started and, in a holding probe, then blocks on
 * released_ until stop() sets it. A test with a holding probe must therefore call stop() before it
 * joins without a limit, or it would hang. The call counters are atomic because the worker's
 * thread and the test's thread both use them.
 */
#include "signal/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/event.h"

namespace emulon {
namespace {

// A runnable that records its calls; with holdUntilStopped it runs until stop().
class Probe : public IRunnable {
public:
    explicit Probe(int32_t result = 42, bool holdUntilStopped = false)
        : result_(result), holdUntilStopped_(holdUntilStopped) {}

    int32_t run() override {
        runs.fetch_add(1);
        started.set();
        if (holdUntilStopped_) released_.wait();
        return result_;
    }
    void stop() override {
        stops.fetch_add(1);
        released_.set();
    }

    std::atomic<int> runs{0};
    std::atomic<int> stops{0};
    platform::ManualResetEvent started;

private:
    int32_t result_;
    bool holdUntilStopped_;
    // Stays set after stop(), so a stop() that arrives before run() reaches its wait is not lost:
    // run() then passes straight through.
    platform::ManualResetEvent released_;
};

// Gives the message only for an error without an OS code, so a match with a fixed text also shows
// that the refusal was no OS failure.
std::string textOf(const ThreadError& error) { return error.hasOsErrorCode() ? std::string() : error.what(); }

TEST(WorkerThread, RefusesToStartWithoutATarget) {
    WorkerThread worker(nullptr);
    try {
        worker.start(nullptr);
        FAIL() << "start without a target";
    } catch (const ThreadError& error) {
        EXPECT_EQ(textOf(error), "An object implementing the IRunnable interface required.");
    }
    EXPECT_FALSE(worker.isRunning());
    EXPECT_THROW(worker.requireThread(), ThreadError);
}

TEST(WorkerThread, JoinBeforeStartIsRefusedAsNoThreadNotAsAnOsFailure) {
    Probe probe;
    WorkerThread worker(&probe);
    try {
        worker.join(WorkerThread::kWaitForever);
        FAIL() << "join before start";
    } catch (const ThreadError& error) {
        EXPECT_FALSE(error.hasOsErrorCode());
    }
    EXPECT_EQ(probe.runs.load(), 0);
}

TEST(WorkerThread, RunsTheTargetAndKeepsItsResultAsExitCode) {
    Probe probe(1234);
    WorkerThread worker(&probe);
    worker.start();
    worker.join(WorkerThread::kWaitForever);
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(worker.exitCode(), 1234u);
    // Finished: join returns at once, stop reaches nobody.
    worker.join(WorkerThread::kWaitForever);
    worker.stop();
    EXPECT_EQ(probe.stops.load(), 0);
}

TEST(WorkerThread, RefusesASecondStartWhileRunning) {
    Probe probe(0, true);
    WorkerThread worker(&probe);
    worker.start();
    // Waits until run() has begun, so the second start meets a thread that is inside its target.
    probe.started.wait();
    try {
        worker.start();
        FAIL() << "second start";
    } catch (const ThreadError& error) {
        EXPECT_EQ(textOf(error), "Thread already started.");
    }
    worker.stop();
    worker.join(WorkerThread::kWaitForever);
    EXPECT_EQ(probe.runs.load(), 1);
}

TEST(WorkerThread, StartsAgainOnANewThreadAfterTheFirstEnded) {
    Probe first(1);
    Probe second(2);
    WorkerThread worker(&first);
    worker.start();
    worker.join(WorkerThread::kWaitForever);
    worker.start(&second);
    worker.join(WorkerThread::kWaitForever);
    EXPECT_EQ(first.runs.load(), 1);
    EXPECT_EQ(second.runs.load(), 1);
    EXPECT_EQ(worker.exitCode(), 2u);
}

TEST(WorkerThread, StopAndJoinCoverAThreadThatHasNotReachedRunYet) {
    // Repeated, since the window lies between thread creation and its entry.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // A holding probe returns from run() only after stop(), so the count of 1 below shows that
        // an early stop() releases the run without cancelling it.
        Probe probe(0, true);
        WorkerThread worker(&probe);
        worker.start();
        EXPECT_TRUE(worker.isRunning());
        worker.stop();
        worker.join(WorkerThread::kWaitForever);
        // join returned, so run can no longer begin: the target may be destroyed.
        EXPECT_EQ(probe.runs.load(), 1);
        EXPECT_FALSE(worker.isRunning());
    }
}

TEST(WorkerThread, TimedJoinReturnsWhileTheTargetStillRuns) {
    Probe probe(0, true);
    WorkerThread worker(&probe);
    worker.start();
    // The probe is still holding, so this join can end only by its time limit. The thread lives on
    // and needs the stop() and the second join below.
    worker.join(1);
    EXPECT_TRUE(worker.isRunning());
    worker.stop();
    worker.join(WorkerThread::kWaitForever);
    EXPECT_FALSE(worker.isRunning());
}

TEST(WorkerThread, RunOnTheCallingThreadReturnsTheTargetsResult) {
    Probe probe(-7);
    WorkerThread worker(&probe);
    EXPECT_EQ(worker.run(), -7);
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_FALSE(worker.isRunning());
}

TEST(ThreadError, CarriesAnOsErrorCode) {
    const ThreadError error(uint32_t{8});
    EXPECT_TRUE(error.hasOsErrorCode());
    EXPECT_EQ(error.osErrorCode(), 8u);
}

}  // namespace
}  // namespace emulon
