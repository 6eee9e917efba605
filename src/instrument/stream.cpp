#include "instrument/stream.h"

#include <algorithm>

namespace emulon {

void Stream::start(uint32_t now, int16_t sampleIntervalMs, bool windowedReads) {
    active = true;
    intervalMs = sampleIntervalMs;
    windowed = windowedReads;
    startTick = now;
    lastReadTick = now;
}

Stream::Window Stream::window(uint32_t now, int32_t sampleCount, int32_t capacity) const {
    const auto interval = static_cast<uint32_t>(intervalMs);
    int64_t count = std::max<int32_t>(sampleCount, 0);

    // Everything is measured from the stream's start in unsigned 32-bit tick
    // differences, so a wrap of the tick counter changes nothing.
    const uint32_t elapsed = now - startTick;
    const uint32_t sinceLastRead = now - lastReadTick;
    int64_t windowStart = static_cast<int64_t>(elapsed) - static_cast<int64_t>(interval) * sampleCount;
    count = std::min<int64_t>(count, elapsed / interval);
    if (!windowed) {
        count = std::min<int64_t>(count, sinceLastRead / interval);
        const auto lastRead = static_cast<int64_t>(lastReadTick - startTick);
        windowStart = std::max(windowStart, lastRead);
    }
    return Window{windowStart, static_cast<int32_t>(std::min<int64_t>(count, capacity))};
}

}  // namespace emulon
