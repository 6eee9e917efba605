// Block capture: the run of one block, when it counts as complete, and the
// read of its data and times.
#pragma once

#include <cstdint>
#include <tuple>

#include "acquisition/read_buffers.h"
#include "acquisition/unit_view.h"

namespace emulon {

// What the last block capture armed, and when it counts as complete.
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

// The block captures of one unit, over its view.
class BlockAcquisition {
public:
    explicit BlockAcquisition(UnitView& unit) : unit_(unit) {}
    BlockAcquisition(const BlockAcquisition&) = delete;
    BlockAcquisition& operator=(const BlockAcquisition&) = delete;

    const BlockCapture& state() const { return capture_; }

    // Checks the timebase, arms the trigger source's search and sets the
    // ready tick; 0, with nothing armed, when either fails.
    int16_t run(int32_t sampleCount, int16_t timebase, int16_t oversample, int32_t* captureTime);
    enum class Readiness { NotYet, Complete, AutoTriggered };
    // NotYet records why. AutoTriggered: the auto-trigger time ran out, and
    // the unit ends the capture as a stop would.
    Readiness ready();
    // Ends the capture and withdraws its search.
    void stop();
    // The captured block's values and times; its count, or 0 with the reason.
    int32_t read(const ReadBuffers& read, int16_t timeUnits);

private:
    UnitView& unit_;
    BlockCapture capture_;
};

}  // namespace emulon
