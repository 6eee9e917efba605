// Streaming: the state of a stream, which samples a read hands out, and
// their data and times.
#pragma once

#include <cstdint>
#include <tuple>

#include "acquisition/read_buffers.h"
#include "acquisition/unit_view.h"

namespace emulon {

// The state of streaming.
struct Stream {
    bool active = false;
    uint32_t startTick = 0;
    uint32_t lastReadTick = 0;
    bool windowed = false;        // reads may repeat samples already read
    int32_t intervalMs = 0;       // never 0 while active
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

// The streams of one unit, over its view.
class StreamAcquisition {
public:
    explicit StreamAcquisition(UnitView& unit) : unit_(unit) {}
    StreamAcquisition(const StreamAcquisition&) = delete;
    StreamAcquisition& operator=(const StreamAcquisition&) = delete;

    const Stream& state() const { return stream_; }
    bool active() const { return stream_.active; }

    // Starts streaming at the unit's time now, untriggered; 0 with the
    // reason for an interval of 0 ms.
    int16_t run(int16_t sampleIntervalMs, int16_t windowed);
    void stop() { stream_.stop(); }
    // The samples of the time passed since the last read (or, windowed, the
    // latest ones); their count, or 0 with the reason when there are none.
    int32_t read(const ReadBuffers& read);

private:
    UnitView& unit_;
    Stream stream_;
};

}  // namespace emulon
