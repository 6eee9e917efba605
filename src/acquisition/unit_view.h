// What block capture and streaming see of their unit: its model, its
// channels and the scale of their counts, its timebases, the trigger in
// force, its signal sources, its clock and its seeded runs. The unit
// implements it; acquisition holds the captures' state and logic over it.
#pragma once

#include <cstdint>

#include "acquisition/seeded_runs.h"
#include "acquisition/unit_clock.h"
#include "catalogue/device_descriptor.h"
#include "signal/count_scale.h"
#include "signal/signal_generator.h"

namespace emulon {

// The trigger and ETS settings a capture runs with.
struct CaptureSettings {
    bool triggered;         // a trigger source is set (not "none")
    int32_t triggerSource;  // its code: a channel, the external input or none
    int16_t threshold;      // counts
    int16_t triggerDelay;   // percent of the block
    int32_t autoTriggerMs;  // 0: none
    int32_t etsCycles;      // 0 while ETS is off
};

class UnitView {
public:
    virtual const DeviceDescriptor& model() const = 0;

    virtual bool channelEnabled(int32_t channel) const = 0;
    virtual int16_t enabledChannelCount() const = 0;
    // channel is 0..channelCount-1, or a trigger source code.
    virtual CountScale countScale(int32_t channel) const = 0;
    virtual float countsToVolts(int32_t channel, int16_t count) const = 0;
    virtual int32_t adcStep() const = 0;

    // As the timebase query: the capture's interval (ns) and its finest time
    // units (either may be null), or 0 with the reason recorded.
    virtual int16_t timebase(int16_t timebase, int32_t sampleCount, int16_t oversample, float* interval,
                             int16_t* finestUnits) const = 0;
    virtual CaptureSettings captureSettings() const = 0;

    // The source of an input: the channels', then the external input's.
    virtual SignalGenerator& source(int32_t index) = 0;
    // The index of the trigger source's source; channel 0's for "none".
    virtual int32_t triggerSourceIndex() const = 0;
    // Marks no source as trigger source and withdraws every pending search.
    virtual void clearTrigger() = 0;

    virtual const UnitClock& clock() const = 0;
    // nullptr while the unit has no seed.
    virtual SeededRuns* seededRuns() = 0;

protected:
    ~UnitView() = default;
};

}  // namespace emulon
