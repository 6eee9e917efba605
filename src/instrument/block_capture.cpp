/*
 * Turns a capture's duration into the tick at which it counts as complete, and compares later
 * ticks with it. Before start or after stop, both queries return true.
 */
#include "instrument/block_capture.h"

#include "numeric/tick_arithmetic.h"

namespace emulon {

namespace {
constexpr int64_t kNanosecondsPerMs = 1000000;
constexpr int64_t kReadyMarginMs = 7;
}  // namespace

void BlockCapture::start(int16_t timebaseArmed, int16_t oversampleArmed, uint32_t now, int64_t durationNs,
                         int32_t etsCycles) {
    timebase = timebaseArmed;
    oversample = oversampleArmed;
    // The division drops part milliseconds, and the margin is multiplied by the ETS cycles too:
    // 2.5 ms gives 2 + 7 = 9, or 90 over 10 cycles.
    int64_t waitMs = durationNs / kNanosecondsPerMs + kReadyMarginMs;
    if (etsCycles != 0) waitMs *= etsCycles;
    readyTick = now + static_cast<uint32_t>(waitMs);
    // 0 means "stopped, ready at once"; a capture that ends on tick 0 waits one more.
    if (readyTick == 0) readyTick = 1;
}

bool BlockCapture::durationPassed(uint32_t now) const { return stopped() || !tickIsBefore(now, readyTick); }

bool BlockCapture::autoTriggerExpired(uint32_t now, int32_t autoTriggerMs) const {
    return stopped() || tickIsBefore(readyTick + static_cast<uint32_t>(autoTriggerMs), now);
}

}  // namespace emulon
