#include "acquisition/streaming.h"

#include <algorithm>
#include <cstdint>

#include "acquisition/read_synthesis.h"
#include "numeric/tick_arithmetic.h"
#include "trace/refusal.h"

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

int16_t StreamAcquisition::run(int16_t sampleIntervalMs, int16_t windowed) {
    // Reads divide by the interval: a unit never streams at 0 ms.
    if (sampleIntervalMs == 0) return refuse("a sample interval of 0 ms is not allowed");
    stream_.start(unit_.clock().now(), sampleIntervalMs, windowed > 0);
    if (SeededRuns* seeded = unit_.seededRuns()) seeded->streamRun = ++seeded->started;
    unit_.clearTrigger();
    return 1;
}

int32_t StreamAcquisition::read(const ReadBuffers& read) {
    const uint32_t now = unit_.clock().now();
    const auto interval = static_cast<uint32_t>(stream_.intervalMs);
    const DeviceDescriptor& model = unit_.model();
    const int32_t capacity = model.sharedMemory ? model.bufferSamples / model.channelCount : model.bufferSamples;
    const Stream::Window window = stream_.window(now, read.sampleCount, capacity);
    const int64_t windowStart = window.firstMs;
    const int32_t n = window.count;

    stream_.consume(now);
    stream_.lastReadFirstMs = windowStart;
    if (read.overflow != nullptr) *read.overflow = 0;
    double startTime = static_cast<double>(static_cast<int64_t>(stream_.startTick) + windowStart) / 1000.0;
    // A seeded stream's sample at t ms gives the same value in every run:
    // its signal time counts from the run's start, and its noise position
    // from t. The samples of one read share t modulo the interval (their
    // residue), so each residue has a stream of its own, walked by t div the
    // interval.
    ReadNoise noise{SeededPurpose::StreamNoise, 0, 0, 0};
    if (const SeededRuns* seeded = unit_.seededRuns()) {
        startTime = SeededRuns::startOf(seeded->streamRun) + static_cast<double>(windowStart) / 1000.0;
        const auto step = static_cast<int64_t>(interval);
        const int64_t turns = windowStart >= 0 ? windowStart / step : -((-windowStart + step - 1) / step);
        noise = ReadNoise{SeededPurpose::StreamNoise, seeded->streamRun,
                          static_cast<uint64_t>(windowStart - turns * step), static_cast<uint64_t>(turns)};
    }
    const auto sampleRate = static_cast<float>(1000.0 / interval);
    synthesiseChannels(unit_, startTime, sampleRate, n, read.channels, read.overflow, noise);
    if (read.times != nullptr) writeWrappingTimes(read.times, n, low32(windowStart), interval);
    if (n == 0) {
        if (read.sampleCount <= 0) return refuse("sample count %d asks for no value", read.sampleCount);
        return notYet("no new sample interval has passed since the last read");
    }
    return n;
}

}  // namespace emulon
