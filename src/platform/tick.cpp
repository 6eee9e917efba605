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

void setTickSourceForTesting(TickSource source) { gTickSource.store(source, std::memory_order_release); }

}  // namespace emulon::platform
