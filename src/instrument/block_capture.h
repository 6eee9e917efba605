// BlockCapture: what the last block capture armed, and when it counts as complete.
#pragma once

#include <cstdint>
#include <tuple>

namespace emulon {

struct BlockCapture {
    int16_t timebase = 0;       // of the last block capture that started
    int16_t oversample = 0;     // of that capture, as the caller passed it (0 stays 0)
    uint32_t readyTick = 0;     // 0: stopped, complete at once
    int16_t overflowFlags = 0;  // gathered during the last block read

    // Records a capture of durationNs armed at tick now; etsCycles is 0
    // while ETS is off, else the cycles every one of which takes that long.
    void start(int16_t timebase, int16_t oversample, uint32_t now, int64_t durationNs, int32_t etsCycles);
    void stop() { readyTick = 0; }
    bool stopped() const { return readyTick == 0; }
    // Whether the capture's real duration has passed at tick now.
    bool durationPassed(uint32_t now) const;
    // Whether autoTriggerMs (not 0) have passed since the ready tick at tick now.
    bool autoTriggerExpired(uint32_t now, int32_t autoTriggerMs) const;

    auto fields() const { return std::tie(timebase, oversample, readyTick, overflowFlags); }
    bool operator==(const BlockCapture& other) const { return fields() == other.fields(); }
};

}  // namespace emulon
