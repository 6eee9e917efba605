#include <algorithm>
#include <cstdint>

#include "acquisition/tick_arithmetic.h"
#include "instrument/emulon_object.h"
#include "platform/tick.h"
#include "trace/refusal.h"

namespace emulon {

int16_t EmulonObject::runStreaming(int16_t sampleIntervalMs, int16_t windowed) {
    // Reads divide by the interval: a unit never streams at 0 ms.
    if (sampleIntervalMs == 0) return refuse("a sample interval of 0 ms is not allowed");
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

    stream_.consume(now);
    if (overflow != nullptr) *overflow = 0;
    const double startTime = static_cast<double>(static_cast<int64_t>(stream_.startTick) + windowStart) / 1000.0;
    const auto sampleRate = static_cast<float>(1000.0 / interval);
    synthesiseChannels(startTime, sampleRate, n, buffers, overflow);
    if (times != nullptr) writeWrappingTimes(times, n, low32(windowStart), interval);
    if (n == 0) {
        if (sampleCount <= 0) return refuse("sample count %d asks for no value", sampleCount);
        return refuse("no new sample interval has passed since the last read");
    }
    return n;
}

}  // namespace emulon
