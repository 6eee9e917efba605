#include "instrument/emulon_object.h"
#include "trace/refusal.h"

namespace emulon {

int16_t EmulonObject::setTrigger(int16_t source, int16_t threshold, int16_t direction, int16_t delay,
                                 int16_t autoTriggerMs) {
    if (source == EMULON_TRIGGER_NONE) {
        // The other arguments are neither checked nor stored.
        clearTrigger();
        return 1;
    }
    if (source == EMULON_TRIGGER_EXTERNAL) {
        if (!descriptor_.hasExtTrigger) return refuse("%s has no external trigger input", descriptor_.name);
    } else if (source < 0 || source >= descriptor_.channelCount) {
        return refuse("trigger source %d is neither a channel of %s (0..%d), %d (external) nor %d (none)", source,
                      descriptor_.name, descriptor_.channelCount - 1, EMULON_TRIGGER_EXTERNAL, EMULON_TRIGGER_NONE);
    }
    if (threshold < apiMinCount() || threshold > apiMaxCount()) {
        return refuse("threshold %d is outside %d..%d counts", threshold, apiMinCount(), apiMaxCount());
    }
    if (direction != EMULON_RISING && direction != EMULON_FALLING) {
        return refuse("direction %d is neither %d (rising) nor %d (falling)", direction, EMULON_RISING, EMULON_FALLING);
    }
    if (delay < -EMULON_MAX_TRIGGER_DELAY || delay > EMULON_MAX_TRIGGER_DELAY) {
        return refuse("delay %d is outside %d..%d percent", delay, -EMULON_MAX_TRIGGER_DELAY, EMULON_MAX_TRIGGER_DELAY);
    }
    // Read unsigned, so a negative time is refused as a very long one.
    if (static_cast<uint16_t>(autoTriggerMs) > EMULON_MAX_AUTO_TRIGGER_MS) {
        return refuse("auto-trigger time %d ms is outside 0..%d ms", autoTriggerMs, EMULON_MAX_AUTO_TRIGGER_MS);
    }

    settings_.triggerThreshold = threshold;
    settings_.triggerSource = source;
    settings_.triggerDirection = direction;
    settings_.triggerDelay = delay;
    settings_.autoTriggerMs = autoTriggerMs;

    // The external input's source sits after the channels'.
    const int32_t marked = source == EMULON_TRIGGER_EXTERNAL ? descriptor_.channelCount : source;
    for (int32_t i = 0; i < sourceCount_; ++i) {
        sources_[i].setTrigger(i == marked, autoTriggerMs, direction == EMULON_RISING, delay);
    }
    return 1;
}

void EmulonObject::clearTrigger() {
    settings_.triggerSource = EMULON_TRIGGER_NONE;
    // The stored settings go out again so that a later trigger source finds
    // them, and every source's pending search is withdrawn.
    for (int32_t i = 0; i < sourceCount_; ++i) {
        sources_[i].setTrigger(false, settings_.autoTriggerMs, settings_.triggerDirection == EMULON_RISING,
                               settings_.triggerDelay);
    }
}

int32_t EmulonObject::setEts(int16_t mode, int16_t etsCycles) {
    if (mode < EMULON_ETS_OFF || mode > EMULON_ETS_SLOW) {
        return refuse("ETS mode %d is outside %d..%d", mode, EMULON_ETS_OFF, EMULON_ETS_SLOW);
    }
    if (mode == EMULON_ETS_OFF) {
        settings_.etsMode = EMULON_ETS_OFF;  // the cycle count is kept
        return refuse("ETS is now off (mode 0): there is no interval");
    }
    // A count of 0 would make every ETS interval and rate infinite, so it is
    // refused like one out of range: ETS goes off, the old count stays.
    if (etsCycles < 1 || etsCycles > descriptor_.maxEtsCycles) {
        settings_.etsMode = EMULON_ETS_OFF;
        if (descriptor_.maxEtsCycles < 1) return refuse("%s has no ETS; ETS is now off", descriptor_.name);
        return refuse("ETS cycles %d are outside 1..%d for %s; ETS is now off", etsCycles, descriptor_.maxEtsCycles,
                      descriptor_.name);
    }
    settings_.etsMode = mode;
    settings_.etsCycles = etsCycles;
    // The interval at timebase 0 in units of 1e-16 s; the product reaches
    // 2e10, beyond 32 bits, and is exact in double.
    const double product = static_cast<double>(etsCycles) * static_cast<double>(descriptor_.maxSampleRate);
    return static_cast<int32_t>(1e16 / product);
}

}  // namespace emulon
