#include "scenario/runtime/call_delay.h"

#include <cmath>

#include "platform/event.h"
#include "platform/tick.h"

namespace emulon::scenario {

namespace {
thread_local uint32_t tDelayedMs = 0;
}  // namespace

// The real tick, not the unit's or a test's: a delay is the caller's time.
uint32_t callStartTick() noexcept { return platform::systemTickCount(); }

void returnNoEarlier(uint32_t start, double ms) noexcept {
    const auto whole = static_cast<uint32_t>(std::ceil(ms));
    if (whole == 0) return;
    tDelayedMs = whole;
    // One tick more: the call may have begun just before the tick turned.
    const uint32_t wait = whole + 1;
    try {
        platform::ManualResetEvent neverSet;
        for (uint32_t elapsed = platform::systemTickCount() - start; elapsed < wait;
             elapsed = platform::systemTickCount() - start) {
            neverSet.waitFor(wait - elapsed);
        }
    } catch (...) {
        // No event to wait on: spin out the time instead.
        while (platform::systemTickCount() - start < wait) {
        }
    }
}

uint32_t takeDelayedMs() noexcept {
    const uint32_t ms = tDelayedMs;
    tDelayedMs = 0;
    return ms;
}

}  // namespace emulon::scenario
