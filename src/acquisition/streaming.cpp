#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "instrument/emulon_object.h"
#include "platform/tick.h"

namespace emulon {

int16_t EmulonObject::runStreaming(int16_t sampleIntervalMs, int16_t windowed) {
    // Reads divide by the interval: a unit never streams at 0 ms.
    if (sampleIntervalMs == 0) return 0;
    state_.streaming = true;
    state_.streamIntervalMs = sampleIntervalMs;
    state_.windowed = windowed > 0;
    const uint32_t now = platform::tickCount();
    state_.streamStartTick = now;
    state_.lastReadTick = now;
    clearTrigger();
    return 1;
}

int32_t EmulonObject::readStreaming(int32_t* times, int16_t* const buffers[kMaxChannels], int16_t* overflow,
                                    int32_t sampleCount) {
    const uint32_t now = platform::tickCount();
    const auto interval = static_cast<uint32_t>(state_.streamIntervalMs);
    int64_t count = std::max<int32_t>(sampleCount, 0);

    // Everything is measured from the stream's start in unsigned 32-bit tick
    // differences, so a wrap of the tick counter changes nothing.
    const uint32_t elapsed = now - state_.streamStartTick;
    const uint32_t sinceLastRead = now - state_.lastReadTick;
    int64_t windowStart = static_cast<int64_t>(elapsed) - static_cast<int64_t>(interval) * sampleCount;
    count = std::min<int64_t>(count, elapsed / interval);
    if (!state_.windowed) {
        count = std::min<int64_t>(count, sinceLastRead / interval);
        const auto lastRead = static_cast<int64_t>(state_.lastReadTick - state_.streamStartTick);
        windowStart = std::max(windowStart, lastRead);
    }
    const int32_t capacity =
        descriptor_.sharedMemory ? descriptor_.bufferSamples / descriptor_.channelCount : descriptor_.bufferSamples;
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, capacity));

    std::unique_ptr<float[]> voltages(new (std::nothrow) float[static_cast<std::size_t>(std::max(n, 1))]);
    if (voltages == nullptr) return 0;  // nothing consumed: the next read gets these samples

    state_.lastReadTick = now;
    if (overflow != nullptr) *overflow = 0;
    const double startTime = static_cast<double>(static_cast<int64_t>(state_.streamStartTick) + windowStart) / 1000.0;
    const auto sampleRate = static_cast<float>(1000.0 / interval);
    for (int32_t c = 0; c < descriptor_.channelCount; ++c) {
        if (channels_[c].enabled == 0 || buffers[c] == nullptr) continue;
        sources_[c].fill(startTime, sampleRate, n, voltages.get());
        voltsToCounts(c, voltages.get(), buffers[c], n, overflow);
    }
    if (times != nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            const int64_t sinceStart = static_cast<int64_t>(i) * interval + windowStart;
            times[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sinceStart)));
        }
    }
    return n;
}

}  // namespace emulon
