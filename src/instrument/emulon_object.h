// EmulonObject: one open unit, its settings and its capture state.
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>

#include "Emulon.h"
#include "catalogue/device_descriptor.h"
#include "signal/signal_generator.h"

namespace emulon {

struct ChannelSettings {
    int16_t enabled = 0;    // the caller's value; non-zero counts as enabled
    int16_t dcCoupled = 0;  // stored only; the signal source holds the coupling in effect
    int16_t rangeIndex = 0;

    bool operator==(const ChannelSettings& other) const {
        return std::tie(enabled, dcCoupled, rangeIndex) == std::tie(other.enabled, other.dcCoupled, other.rangeIndex);
    }
};

// The unit's scalar settings and capture state; all start at zero but the
// trigger source, which starts at "none".
struct UnitState {
    int16_t timebase = 0;    // of the last block capture that started
    int16_t oversample = 0;  // of that capture, as the caller passed it (0 stays 0)
    int32_t triggerSource = EMULON_TRIGGER_NONE;
    int16_t triggerThreshold = 0;  // counts
    int32_t triggerDirection = 0;
    int16_t triggerDelay = 0;  // percent of the block
    int32_t autoTriggerMs = 0;
    int32_t etsMode = 0;
    int16_t etsCycles = 0;
    uint32_t readyTick = 0;
    bool streaming = false;
    uint32_t streamStartTick = 0;
    uint32_t lastReadTick = 0;
    bool windowed = false;
    int32_t streamIntervalMs = 0;
    int16_t overflowFlags = 0;

    auto fields() const {
        return std::tie(timebase, oversample, triggerSource, triggerThreshold, triggerDirection, triggerDelay,
                        autoTriggerMs, etsMode, etsCycles, readyTick, streaming, streamStartTick, lastReadTick,
                        windowed, streamIntervalMs, overflowFlags);
    }
    bool operator==(const UnitState& other) const { return fields() == other.fields(); }
};

// Only the thread that calls the exported functions touches an EmulonObject;
// worker threads share nothing with it but the fields of its signal sources.
class EmulonObject {
public:
    // catalogueIndex must be one the catalogue holds. Throws std::bad_alloc.
    explicit EmulonObject(int32_t catalogueIndex);
    // Ends every worker thread of the unit before any array is freed.
    virtual ~EmulonObject();
    EmulonObject(const EmulonObject&) = delete;
    EmulonObject& operator=(const EmulonObject&) = delete;

    const DeviceDescriptor& descriptor() const { return descriptor_; }
    const UnitState& state() const { return state_; }
    const ChannelSettings& channel(int32_t index) const { return channels_[index]; }
    int32_t sourceCount() const { return sourceCount_; }
    int16_t enabledChannelCount() const;
    // A channel's source, or the external input's as channel number
    // channelCount; nullptr for any other number.
    SignalGenerator* signalSource(int32_t index);

    // Channels and ADC scaling.
    int16_t setChannel(int16_t channel, int16_t enabled, int16_t dcCoupled, int16_t range);
    // channel is 0..channelCount-1, or EMULON_TRIGGER_NONE (every count 0, no bit).
    void voltsToCounts(int32_t channel, const float* volts, int16_t* counts, int32_t n, int16_t* overflow) const;
    float countsToVolts(int32_t channel, int16_t count) const;
    int32_t apiMinCount() const;
    int32_t apiMaxCount() const;
    int32_t adcStep() const;

    // Timebases.
    int16_t getTimebase(int16_t timebase, int32_t sampleCount, float* timeInterval, int16_t* timeUnits,
                        int16_t oversample, int32_t* maxSamples) const;
    int16_t getTimebaseStateless(int16_t channelMask, int16_t etsMode, int16_t etsCycles, int16_t timebase,
                                 int32_t sampleCount, float* timeInterval, int16_t* timeUnits, int16_t oversample,
                                 int32_t* maxSamples) const;

    // Trigger and ETS.
    int16_t setTrigger(int16_t source, int16_t threshold, int16_t direction, int16_t delay, int16_t autoTriggerMs);
    int32_t setEts(int16_t mode, int16_t etsCycles);

    // Block capture.
    int16_t runBlock(int32_t sampleCount, int16_t timebase, int16_t oversample, int32_t* captureTime);
    int16_t ready();
    int16_t stop();

    // Reads, block or streaming; buffers[n] receives channel n and may be null.
    int32_t getTimesAndValues(int32_t* times, int16_t* const buffers[kMaxChannels], int16_t* overflow,
                              int16_t timeUnits, int32_t sampleCount);
    int16_t runStreaming(int16_t sampleIntervalMs, int16_t windowed);

private:
    // Marks no source as trigger source and re-sends the stored settings.
    void clearTrigger();
    // The source that a trigger source code names; channel 0's for "none".
    SignalGenerator& triggerSignalSource();
    int32_t readBlock(int32_t* times, int16_t* const buffers[kMaxChannels], int16_t* overflow, int16_t timeUnits,
                      int32_t sampleCount);
    int32_t readStreaming(int32_t* times, int16_t* const buffers[kMaxChannels], int16_t* overflow, int32_t sampleCount);

    DeviceDescriptor descriptor_;
    int32_t sourceCount_;
    std::unique_ptr<SignalGenerator[]> sources_;  // destroyed last to first
    std::unique_ptr<ChannelSettings[]> channels_;
    UnitState state_;
    std::unique_ptr<float[]> scratch_;  // bufferSamples voltages, one channel at a time
};

}  // namespace emulon
