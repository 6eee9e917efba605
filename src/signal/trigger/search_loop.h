// The worker side of a source's trigger search: each request handed over
// whole, one pass per request, and the handshake that ends or restarts one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/event.h"
#include "signal/trigger/handover.h"
#include "signal/trigger/trigger_search.h"

namespace emulon {

// What one pass searches for: the trigger settings, the armed block, and
// the seed its draws come from, if any.
struct SearchRequest {
    TriggerRequest trigger;
    bool seeded;
    uint64_t seed;
};

// The caller's thread sets the trigger and arms; the worker thread runs
// `run`. A request is published whole before `armed` is set, and read once
// at the start of its pass.
class SearchLoop {
public:
    SearchLoop();
    SearchLoop(const SearchLoop&) = delete;
    SearchLoop& operator=(const SearchLoop&) = delete;

    // --- the caller's thread ---------------------------------------------
    // Before the worker thread starts: a stop that reaches it first is kept.
    void prepareWorker();
    // Stores the trigger settings and ends a search under way or pending.
    void setTrigger(bool isTriggerSource, int32_t autoTriggerMs, bool rising, int16_t triggerDelay);
    // Requests one pass for a block. A request made during a pass gets a
    // complete pass of its own.
    void arm(uint32_t armTick, float sampleRate, int32_t sampleCount, float thresholdVolts, float hysteresisVolts,
             bool interpolateTrigger, std::optional<uint64_t> searchSeed);
    void disarm();
    bool checkTriggered();
    // The signal changed: a pass under way or requested starts over, and a
    // capture whose pass ended without its trigger gets one on the new signal.
    void searchAgain();

    double startTime() const { return startTime_.load(std::memory_order_acquire); }
    bool triggered() const { return triggered_.load(std::memory_order_acquire); }
    bool armed() const { return armed_.load(std::memory_order_acquire); }
    // The trigger settings as last set.
    const TriggerRequest& trigger() const { return request_.trigger; }

    // --- the worker thread -----------------------------------------------
    // Waits for requests and runs a pass for each on the signal as `signal`
    // gives it at the pass's start, until stopped. Returns 0.
    int32_t run(const std::function<SignalSnapshot()>& signal);
    // Any thread: ends a pass under way and the loop.
    void stop();

private:
    // Clears `armed` and waits until the worker has left any pass under way.
    void cancelPass();
    void searchPass(const SignalSnapshot& signal);

    // The caller's thread alone.
    SearchRequest request_{};
    bool workerStarted_ = false;
    // A capture was armed and neither served by a trigger nor withdrawn since.
    bool captureWaiting_ = false;

    Handover<SearchRequest> published_;
    std::atomic<double> startTime_{0.0};
    std::atomic<bool> triggered_{false};
    std::atomic<bool> armed_{false};
    std::atomic<bool> keepRunning_{false};
    platform::ManualResetEvent wakeEvent_;
    // Set whenever the worker is outside a pass, so a caller can wait for a
    // pass it cancelled to end.
    platform::ManualResetEvent idleEvent_;
};

}  // namespace emulon
