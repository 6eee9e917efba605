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
    stream_.start(platform::tickCount(), sampleIntervalMs, windowed > 0);
    clearTrigger();
    return 1;
}

int32_t EmulonObject::readStreaming(int32_t* times, int16_t* const buffers[kMaxChannels], int16_t* overflow,
                                    int32_t sampleCount) {
    const uint32_t now = platform::tickCount();
    const auto interval = static_cast<uint32_t>(stream_.intervalMs);
    const int32_t capacity =
        descriptor_.sharedMemory ? descriptor_.bufferSamples / descriptor_.channelCount : descriptor_.bufferSamples;
    const Stream::Window window = stream_.window(now, sampleCount, capacity);
    const int64_t windowStart = window.firstMs;
    const int32_t n = window.count;

    std::unique_ptr<float[]> voltages(new (std::nothrow) float[static_cast<std::size_t>(std::max(n, 1))]);
    if (voltages == nullptr) return 0;  // nothing consumed: the next read gets these samples

    stream_.consume(now);
    if (overflow != nullptr) *overflow = 0;
    const double startTime = static_cast<double>(static_cast<int64_t>(stream_.startTick) + windowStart) / 1000.0;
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
