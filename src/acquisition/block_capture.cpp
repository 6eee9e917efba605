#include <cstdint>

#include "acquisition/tick_arithmetic.h"
#include "instrument/emulon_object.h"
#include "platform/tick.h"

namespace emulon {

namespace {
constexpr int64_t kNanosecondsPerMs = 1000000;
constexpr int64_t kReadyMarginMs = 7;
}  // namespace

int16_t EmulonObject::runBlock(int32_t sampleCount, int16_t timebase, int16_t oversample, int32_t* captureTime) {
    state_.streaming = false;  // even when the timebase check fails
    float interval = 0.0f;
    if (getTimebase(timebase, sampleCount, &interval, nullptr, oversample, nullptr) == 0) return 0;

    // The caller's oversampling factor, so 0 gives a duration of 0.
    const auto duration = static_cast<int64_t>((static_cast<double>(interval) + 0.5) * sampleCount * oversample);
    const uint32_t now = platform::tickCount();

    const auto hysteresisCounts = static_cast<int16_t>(descriptor_.hysteresis * adcStep());
    const float thresholdVolts = countsToVolts(state_.triggerSource, state_.triggerThreshold);
    const float hysteresisVolts = countsToVolts(state_.triggerSource, hysteresisCounts);
    // The interval already carries the ETS division: the rate needs no second factor.
    const auto sampleRate = static_cast<float>(1e9 / interval);
    try {
        triggerSignalSource().arm(now, sampleRate, sampleCount, thresholdVolts, hysteresisVolts,
                                  descriptor_.interpolateTrigger != 0);
    } catch (...) {
        return 0;  // no worker thread: nothing but streaming has changed
    }

    state_.timebase = timebase;
    state_.oversample = oversample;
    if (captureTime != nullptr) *captureTime = static_cast<int32_t>(static_cast<uint32_t>(duration));
    int64_t waitMs = duration / kNanosecondsPerMs + kReadyMarginMs;
    if (state_.etsMode != 0) waitMs *= state_.etsCycles;
    state_.readyTick = now + static_cast<uint32_t>(waitMs);
    // 0 means "stopped, ready at once"; a capture that ends on tick 0 waits one more.
    if (state_.readyTick == 0) state_.readyTick = 1;
    return 1;
}

int16_t EmulonObject::ready() {
    const uint32_t now = platform::tickCount();
    const bool stopped = state_.readyTick == 0;
    if (!stopped && tickIsBefore(now, state_.readyTick)) return 0;
    if (state_.triggerSource == EMULON_TRIGGER_NONE) {
        // Channel 0's source records the start of an untriggered block: wait
        // until its pass has published it (or the request was withdrawn).
        const SignalGenerator& source = sources_[0];
        return stopped || source.triggered() || !source.armed() ? 1 : 0;
    }
    if (triggerSignalSource().checkTriggered()) return 1;
    if (state_.autoTriggerMs == 0) return 0;
    const uint32_t autoTriggerEnd = state_.readyTick + static_cast<uint32_t>(state_.autoTriggerMs);
    if (!stopped && !tickIsBefore(autoTriggerEnd, now)) return 0;
    stop();
    return 1;
}

int16_t EmulonObject::stop() {
    state_.readyTick = 0;
    state_.streaming = false;
    if (state_.triggerSource != EMULON_TRIGGER_NONE) triggerSignalSource().disarm();
    return 1;
}

}  // namespace emulon
