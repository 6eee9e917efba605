// Stream: the state of streaming, and which samples a read hands out.
#pragma once

#include <cstdint>
#include <tuple>

namespace emulon {

struct Stream {
    bool active = false;
    uint32_t startTick = 0;
    uint32_t lastReadTick = 0;
    bool windowed = false;   // reads may repeat samples already read
    int32_t intervalMs = 0;  // never 0 while active
    int64_t lastReadFirstMs = 0;  // the first sample of the latest read, ms after the start

    void start(uint32_t now, int16_t sampleIntervalMs, bool windowedReads);
    void stop() { active = false; }

    // The samples a read at tick now hands out: count samples, the first
    // firstMs after the start (may lie before it, for a window longer than
    // the stream). count is at most sampleCount and capacity.
    struct Window {
        int64_t firstMs;
        int32_t count;
    };
    Window window(uint32_t now, int32_t sampleCount, int32_t capacity) const;
    // Marks the samples up to tick now as read.
    void consume(uint32_t now) { lastReadTick = now; }

    auto fields() const { return std::tie(active, startTick, lastReadTick, windowed, intervalMs); }
    bool operator==(const Stream& other) const { return fields() == other.fields(); }
};

}  // namespace emulon
