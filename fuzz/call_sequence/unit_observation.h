// What a caller can observe of every open unit, taken before and after each
// call so that a refused call can be shown to have changed nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "Emulon.h"

namespace emulon {
class EmulonObject;
}

namespace emulon::fuzz {

// One signal source's settings. Floats are kept as bit patterns so that a
// NaN compares equal to itself. `armed` and `triggered` are left out: the
// worker thread changes them on its own.
struct SourceObservation {
    bool on;
    uint32_t frequency, amplitude, offset;
    int32_t waveType;
    bool dcCoupled, isTriggerSource, rising;
    int32_t autoTriggerMs;
    int16_t triggerDelay;

    auto fields() const {
        return std::tie(on, frequency, amplitude, offset, waveType, dcCoupled, isTriggerSource, rising, autoTriggerMs,
                        triggerDelay);
    }
};

// The answers of the query functions, which take the unit's channels and ETS
// settings into account.
struct QueryObservation {
    std::string modelName;
    int32_t minAdc = 0, maxAdc = 0, maxOversample = 0;
    struct Timebase {
        int16_t result;
        uint32_t interval;
        int16_t units;
        int32_t maxSamples;
        auto fields() const { return std::tie(result, interval, units, maxSamples); }
        bool operator==(const Timebase& other) const { return fields() == other.fields(); }
    };
    std::array<Timebase, 4> timebases{};

    auto fields() const { return std::tie(modelName, minAdc, maxAdc, maxOversample, timebases); }
};

struct UnitObservation {
    // Trigger and ETS settings.
    int32_t triggerSource, triggerDirection, autoTriggerMs, etsMode;
    int16_t triggerThreshold, triggerDelay, etsCycles;
    // Block capture (its overflow word is the last read's result, not a setting).
    int16_t blockTimebase, blockOversample;
    uint32_t readyTick;
    // Streaming.
    bool streaming, windowed;
    uint32_t streamStartTick, lastReadTick;
    int32_t streamIntervalMs;

    std::vector<std::array<int16_t, 3>> channels;  // enabled, dcCoupled, range
    std::vector<SourceObservation> sources;
    QueryObservation queries;

    // Records unit, whose handle is handle, through its accessors and the query functions.
    UnitObservation(int16_t handle, EmulonObject& unit);

    // Names the first field that differs from other's, or returns an empty text.
    std::string differenceFrom(const UnitObservation& other) const;
};

}  // namespace emulon::fuzz
