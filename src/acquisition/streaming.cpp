#include <algorithm>
#include <cstdint>

#include "instrument/emulon_object.h"
#include "numeric/tick_arithmetic.h"
#include "trace/refusal.h"

namespace emulon {

int16_t EmulonObject::runStreaming(int16_t sampleIntervalMs, int16_t windowed) {
    // Reads divide by the interval: a unit never streams at 0 ms.
    if (sampleIntervalMs == 0) return refuse("a sample interval of 0 ms is not allowed");
    stream_.start(clock_.now(), sampleIntervalMs, windowed > 0);
    if (seededRuns_) seededRuns_->streamRun = ++seededRuns_->started;
    clearTrigger();
    return 1;
}

int32_t EmulonObject::readStreaming(int32_t* times, int16_t* const buffers[kMaxChannels], int16_t* overflow,
                                    int32_t sampleCount) {
    const uint32_t now = clock_.now();
    const auto interval = static_cast<uint32_t>(stream_.intervalMs);
    const int32_t capacity =
        descriptor_.sharedMemory ? descriptor_.bufferSamples / descriptor_.channelCount : descriptor_.bufferSamples;
    const Stream::Window window = stream_.window(now, sampleCount, capacity);
    const int64_t windowStart = window.firstMs;
    const int32_t n = window.count;

    stream_.consume(now);
    stream_.lastReadFirstMs = windowStart;
    if (overflow != nullptr) *overflow = 0;
    double startTime = static_cast<double>(static_cast<int64_t>(stream_.startTick) + windowStart) / 1000.0;
    // A seeded stream's sample at t ms gives the same value in every run:
    // its signal time counts from the run's start, and its noise position
    // from t. The samples of one read share t modulo the interval (their
    // residue), so each residue has a stream of its own, walked by t div the
    // interval.
    ReadNoise noise{SeededPurpose::StreamNoise, 0, 0, 0};
    if (seededRuns_) {
        startTime = SeededRuns::startOf(seededRuns_->streamRun) + static_cast<double>(windowStart) / 1000.0;
        const auto step = static_cast<int64_t>(interval);
        const int64_t turns = windowStart >= 0 ? windowStart / step : -((-windowStart + step - 1) / step);
        noise = ReadNoise{SeededPurpose::StreamNoise, seededRuns_->streamRun,
                          static_cast<uint64_t>(windowStart - turns * step), static_cast<uint64_t>(turns)};
    }
    const auto sampleRate = static_cast<float>(1000.0 / interval);
    synthesiseChannels(startTime, sampleRate, n, buffers, overflow, noise);
    if (times != nullptr) writeWrappingTimes(times, n, low32(windowStart), interval);
    if (n == 0) {
        if (sampleCount <= 0) return refuse("sample count %d asks for no value", sampleCount);
        return notYet("no new sample interval has passed since the last read");
    }
    return n;
}

}  // namespace emulon
