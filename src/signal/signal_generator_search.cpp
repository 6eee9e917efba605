// The worker's side of SignalGenerator: arming, the handshake with the worker
// thread, and one trigger-search pass per request.
#include <atomic>

#include "signal/signal_generator.h"
#include "signal/trigger/trigger_search.h"

namespace emulon {

namespace {
// Bounds the wait for a cancelled pass; a pass ends within one step.
constexpr uint32_t kPassEndTimeoutMs = 1000;
}  // namespace

int32_t SignalGenerator::setTrigger(bool isTriggerSource, int32_t autoTriggerMs, bool rising, int16_t triggerDelay) {
    isTriggerSource_.store(isTriggerSource, std::memory_order_relaxed);
    autoTriggerMs_.store(autoTriggerMs, std::memory_order_relaxed);
    rising_.store(rising, std::memory_order_relaxed);
    triggerDelay_.store(triggerDelay, std::memory_order_relaxed);
    captureWaiting_ = false;
    armed_.store(false);
    return 1;
}

void SignalGenerator::arm(uint32_t armTick, float sampleRate, int32_t sampleCount, float thresholdVolts,
                          float hysteresisVolts, bool interpolateTrigger, std::optional<uint64_t> searchSeed) {
    if (worker_ == nullptr) {
        // Before anything is stored, so that a thread that cannot be created
        // leaves the source as it was.
        keepRunning_.store(true);
        auto worker = std::make_unique<WorkerThread>(this);
        worker->start();
        worker_ = std::move(worker);
    }
    // A request made during a pass gets a complete pass of its own.
    cancelPass();
    armTick_.store(armTick, std::memory_order_relaxed);
    sampleRate_.store(sampleRate, std::memory_order_relaxed);
    sampleCount_.store(sampleCount, std::memory_order_relaxed);
    thresholdVolts_.store(thresholdVolts, std::memory_order_relaxed);
    hysteresisVolts_.store(hysteresisVolts, std::memory_order_relaxed);
    interpolateTrigger_.store(interpolateTrigger, std::memory_order_relaxed);
    searchSeeded_.store(searchSeed.has_value(), std::memory_order_relaxed);
    searchSeed_.store(searchSeed.value_or(0), std::memory_order_relaxed);
    // A readiness test must never see the previous capture's result.
    triggered_.store(false, std::memory_order_release);
    captureWaiting_ = true;
    armed_.store(true, std::memory_order_release);
    wakeEvent_.set();
}

void SignalGenerator::disarm() {
    captureWaiting_ = false;
    armed_.store(false);
    wakeEvent_.reset();
}

bool SignalGenerator::checkTriggered() {
    if (!triggered()) return false;
    disarm();
    return true;
}

void SignalGenerator::searchAgainForNewSignal() {
    // A pass under way or requested starts over; a capture whose pass ended
    // without its trigger gets one complete pass on the new signal; a trigger
    // already found stays.
    if (!armed() && !captureWaiting_) return;
    cancelPass();
    if (triggered()) return;
    armed_.store(true, std::memory_order_release);
    wakeEvent_.set();
}

void SignalGenerator::cancelPass() {
    armed_.store(false);
    if (worker_ != nullptr) idleEvent_.waitFor(kPassEndTimeoutMs);
}

void SignalGenerator::stop() {
    keepRunning_.store(false);
    armed_.store(false);  // ends a pass under way
    wakeEvent_.set();
}

bool SignalGenerator::releaseWorker() noexcept {
    if (worker_ == nullptr) return true;
    // In a forked child the worker's events may be held by a thread that is
    // not there: they are left alone, with this source.
    if (!worker_->startedInThisProcess()) return false;
    try {
        if (worker_->isRunning()) worker_->stop();
        worker_->join(WorkerThread::kWaitForever);
    } catch (...) {
        return false;
    }
    worker_.reset();
    return true;
}

int32_t SignalGenerator::run() {
    // keepRunning was set by arm() before the thread started, so a stop()
    // that reaches the thread before it gets here is not lost.
    for (;;) {
        wakeEvent_.wait();
        wakeEvent_.reset();
        if (!keepRunning_.load()) return 0;
        idleEvent_.reset();
        // A wake-up whose request was withdrawn runs no pass.
        if (armed_.load()) searchPass();
        idleEvent_.set();
    }
}

void SignalGenerator::searchPass() {
    triggered_.store(false, std::memory_order_release);
    const SignalSnapshot signal{waveform(), frequency()};
    const TriggerRequest request{isTriggerSource(),
                                 autoTriggerMs(),
                                 rising(),
                                 triggerDelay(),
                                 armTick_.load(std::memory_order_relaxed),
                                 sampleRate_.load(std::memory_order_relaxed),
                                 sampleCount_.load(std::memory_order_relaxed),
                                 thresholdVolts_.load(std::memory_order_relaxed),
                                 hysteresisVolts_.load(std::memory_order_relaxed),
                                 interpolateTrigger_.load(std::memory_order_relaxed)};
    // Every pass of a seeded request, a restart included, draws the same.
    ThreadSearchRandom threadRandom;
    SeededSearchRandom seededRandom(searchSeed_.load(std::memory_order_relaxed));
    SearchRandom& random =
        searchSeeded_.load(std::memory_order_relaxed) ? static_cast<SearchRandom&>(seededRandom) : threadRandom;
    const TriggerOutcome outcome = workerTriggerSearch()(signal, request, random, armed_);
    // startTime is final before triggered says so, and both before the
    // request counts as served.
    startTime_.store(outcome.startTime, std::memory_order_release);
    triggered_.store(outcome.triggered, std::memory_order_release);
    armed_.store(false);
}

}  // namespace emulon
