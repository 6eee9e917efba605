#include <cstdint>

#include "instrument/emulon_object.h"
#include "trace/refusal.h"

namespace emulon {

int16_t EmulonObject::runBlock(int32_t sampleCount, int16_t timebase, int16_t oversample, int32_t* captureTime) {
    stream_.stop();  // even when the timebase check fails
    float interval = 0.0f;
    if (getTimebase(timebase, sampleCount, &interval, nullptr, oversample, nullptr) == 0) return 0;

    // The caller's oversampling factor, so 0 gives a duration of 0.
    const auto duration = static_cast<int64_t>((static_cast<double>(interval) + 0.5) * sampleCount * oversample);
    const uint32_t now = clock_.now();

    const auto hysteresisCounts = static_cast<int16_t>(descriptor_.hysteresis * adcStep());
    const float thresholdVolts = countsToVolts(settings_.triggerSource, settings_.triggerThreshold);
    const float hysteresisVolts = countsToVolts(settings_.triggerSource, hysteresisCounts);
    // The interval already carries the ETS division: the rate needs no second factor.
    const auto sampleRate = static_cast<float>(1e9 / interval);
    // A seeded capture searches the signal of its run, with draws of its own.
    uint32_t armTick = now;
    std::optional<uint64_t> searchSeed;
    if (seededRuns_) {
        const uint64_t run = seededRuns_->next();
        armTick = SeededRuns::armTickOf(run);
        searchSeed = seededKey(seededRuns_->seed, triggerSourceIndex(), run, SeededPurpose::TriggerSearch);
    }
    try {
        triggerSignalSource().arm(armTick, sampleRate, sampleCount, thresholdVolts, hysteresisVolts,
                                  descriptor_.interpolateTrigger != 0, searchSeed);
    } catch (...) {
        // No worker thread: nothing but streaming has changed.
        return refuse("the trigger search thread could not be started");
    }

    if (seededRuns_) seededRuns_->blockRun = ++seededRuns_->started;
    if (captureTime != nullptr) *captureTime = static_cast<int32_t>(static_cast<uint32_t>(duration));
    blockCapture_.start(timebase, oversample, now, duration, settings_.etsMode != 0 ? settings_.etsCycles : 0);
    return 1;
}

int16_t EmulonObject::ready() {
    const uint32_t now = clock_.now();
    if (!blockCapture_.durationPassed(now)) return notYet("the capture is not complete yet");
    if (settings_.triggerSource == EMULON_TRIGGER_NONE) {
        // Channel 0's source records the start of an untriggered block: wait
        // until its pass has published it (or the request was withdrawn).
        const SignalGenerator& source = sources_[0];
        if (blockCapture_.stopped() || source.triggered() || !source.armed()) return 1;
        return notYet("the capture's start is not yet known");
    }
    if (triggerSignalSource().checkTriggered()) return 1;
    if (settings_.autoTriggerMs == 0) return notYet("the trigger has not fired (no auto-trigger time)");
    if (!blockCapture_.autoTriggerExpired(now, settings_.autoTriggerMs)) {
        return notYet("the trigger has not fired and the auto-trigger time has not run out");
    }
    stop();
    return 1;
}

int16_t EmulonObject::stop() {
    blockCapture_.stop();
    stream_.stop();
    if (settings_.triggerSource != EMULON_TRIGGER_NONE) triggerSignalSource().disarm();
    return 1;
}

}  // namespace emulon
