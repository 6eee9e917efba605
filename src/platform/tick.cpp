/*
 * Chooses on each call between an installed tick source and the system clock.
 */
#include "platform/tick.h"

#include <atomic>

namespace emulon::platform {

namespace {
std::atomic<TickSource> gTickSource{nullptr};
}  // namespace

uint32_t tickCount() {
    const TickSource source = gTickSource.load(std::memory_order_acquire);
    return source != nullptr ? source() : systemTickCount();
}

uint64_t tickCountMicroseconds() {
    const TickSource source = gTickSource.load(std::memory_order_acquire);
    // Widened before multiplying, so a tick of 5000000 gives 5000000000 instead of wrapping at 32
    // bits.
    return source != nullptr ? static_cast<uint64_t>(source()) * 1000u : systemMicroseconds();
}

void setTickSourceForTesting(TickSource source) { gTickSource.store(source, std::memory_order_release); }

}  // namespace emulon::platform
