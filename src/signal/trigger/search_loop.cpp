#include "signal/trigger/search_loop.h"

namespace emulon {

namespace {
// Bounds the wait for a cancelled pass; a pass ends within one step.
constexpr uint32_t kPassEndTimeoutMs = 1000;
}  // namespace

SearchLoop::SearchLoop() { idleEvent_.set(); }

void SearchLoop::prepareWorker() {
    keepRunning_.store(true);
    workerStarted_ = true;
}

void SearchLoop::setTrigger(bool isTriggerSource, int32_t autoTriggerMs, bool rising, int16_t triggerDelay) {
    request_.trigger.isTriggerSource = isTriggerSource;
    request_.trigger.autoTriggerMs = autoTriggerMs;
    request_.trigger.rising = rising;
    request_.trigger.triggerDelay = triggerDelay;
    captureWaiting_ = false;
    armed_.store(false);
}

void SearchLoop::arm(uint32_t armTick, float sampleRate, int32_t sampleCount, float thresholdVolts,
                     float hysteresisVolts, bool interpolateTrigger, std::optional<uint64_t> searchSeed) {
    cancelPass();
    TriggerRequest& trigger = request_.trigger;
    trigger.armTick = armTick;
    trigger.sampleRate = sampleRate;
    trigger.sampleCount = sampleCount;
    trigger.thresholdVolts = thresholdVolts;
    trigger.hysteresisVolts = hysteresisVolts;
    trigger.interpolateTrigger = interpolateTrigger;
    request_.seeded = searchSeed.has_value();
    request_.seed = searchSeed.value_or(0);
    published_.publish(request_);
    // A readiness test must never see the previous capture's result.
    triggered_.store(false, std::memory_order_release);
    captureWaiting_ = true;
    armed_.store(true, std::memory_order_release);
    wakeEvent_.set();
}

void SearchLoop::disarm() {
    captureWaiting_ = false;
    armed_.store(false);
    wakeEvent_.reset();
}

bool SearchLoop::checkTriggered() {
    if (!triggered()) return false;
    disarm();
    return true;
}

void SearchLoop::searchAgain() {
    // A trigger already found stays.
    if (!armed() && !captureWaiting_) return;
    cancelPass();
    if (triggered()) return;
    published_.publish(request_);
    armed_.store(true, std::memory_order_release);
    wakeEvent_.set();
}

void SearchLoop::cancelPass() {
    armed_.store(false);
    if (workerStarted_) idleEvent_.waitFor(kPassEndTimeoutMs);
}

void SearchLoop::stop() {
    keepRunning_.store(false);
    armed_.store(false);  // ends a pass under way
    wakeEvent_.set();
}

int32_t SearchLoop::run(const std::function<SignalSnapshot()>& signal) {
    // keepRunning was set before the thread started, so a stop() that
    // reaches the thread before it gets here is not lost.
    for (;;) {
        wakeEvent_.wait();
        wakeEvent_.reset();
        if (!keepRunning_.load()) return 0;
        idleEvent_.reset();
        // A wake-up whose request was withdrawn runs no pass.
        if (armed_.load()) searchPass(signal());
        idleEvent_.set();
    }
}

void SearchLoop::searchPass(const SignalSnapshot& signal) {
    triggered_.store(false, std::memory_order_release);
    const SearchRequest& request = published_.latest();
    // Every pass of a seeded request, a restart included, draws the same.
    ThreadSearchRandom threadRandom;
    SeededSearchRandom seededRandom(request.seed);
    SearchRandom& random = request.seeded ? static_cast<SearchRandom&>(seededRandom) : threadRandom;
    const TriggerOutcome outcome =
        signal.ownSearch != nullptr ? signal.ownSearch->search(request.trigger, signal.wave.dcCoupled, random, armed_)
                                    : workerTriggerSearch()(signal, request.trigger, random, armed_);
    // startTime is final before triggered says so, and both before the
    // request counts as served.
    startTime_.store(outcome.startTime, std::memory_order_release);
    triggered_.store(outcome.triggered, std::memory_order_release);
    armed_.store(false);
}

}  // namespace emulon
