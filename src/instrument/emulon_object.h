// EmulonObject: one open unit: its settings, and the block capture and
// stream it owns and forwards to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>

#include "Emulon.h"
#include "acquisition/block_capture.h"
#include "acquisition/read_buffers.h"
#include "acquisition/seeded_runs.h"
#include "acquisition/streaming.h"
#include "acquisition/unit_clock.h"
#include "acquisition/unit_view.h"
#include "catalogue/device_descriptor.h"
#include "signal/count_scale.h"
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

// The unit's trigger and ETS settings; all start at zero but the trigger
// source, which starts at "none".
struct UnitSettings {
    int32_t triggerSource = EMULON_TRIGGER_NONE;
    int16_t triggerThreshold = 0;  // counts
    int32_t triggerDirection = 0;
    int16_t triggerDelay = 0;  // percent of the block
    int32_t autoTriggerMs = 0;
    int32_t etsMode = 0;
    int16_t etsCycles = 0;

    auto fields() const {
        return std::tie(triggerSource, triggerThreshold, triggerDirection, triggerDelay, autoTriggerMs, etsMode,
                        etsCycles);
    }
    bool operator==(const UnitSettings& other) const { return fields() == other.fields(); }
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
    const UnitSettings& settings() const { return settings_; }
    const BlockCapture& blockCapture() const { return block_.state(); }
    const Stream& stream() const { return stream_.state(); }
    const ChannelSettings& channel(int32_t index) const { return channels_[index]; }
    int32_t sourceCount() const { return sourceCount_; }
    int16_t enabledChannelCount() const;
    // A channel's source, or the external input's as channel number
    // channelCount; nullptr for any other number.
    SignalGenerator* signalSource(int32_t index);
    // Switches the source of `channel` on or off, then sets its waveform:
    // a refused waveform still switches. 0 for a number that names no source.
    int32_t setSiggen(int16_t on, int16_t channel, float frequency, float amplitude, float offset, int16_t waveType);
    // From now on the unit's noise, trigger searches and signal time follow
    // the seed and its own calls (seeded_runs.h).
    void setSeed(const UnitSeed& seed) { seededRuns_ = SeededRuns{seed}; }
    bool seeded() const { return seededRuns_.has_value(); }
    // The unit's own time, which every wait and every stream follows.
    UnitClock& clock() { return clock_; }
    const UnitClock& clock() const { return clock_; }

    // Channels and ADC scaling.
    int16_t setChannel(int16_t channel, int16_t enabled, int16_t dcCoupled, int16_t range);
    // channel is 0..channelCount-1, or EMULON_TRIGGER_NONE (every count 0, no bit).
    CountScale countScale(int32_t channel) const;
    void voltsToCounts(int32_t channel, const float* volts, int16_t* counts, int32_t n, int16_t* overflow) const;
    float countsToVolts(int32_t channel, int16_t count) const;
    int32_t apiMinCount() const;
    int32_t apiMaxCount() const;
    int32_t adcStep() const;
    // The count limits, as the 16-bit values callers receive; either may be null.
    int16_t getMinMaxAdc(int32_t* minAdc, int32_t* maxAdc) const;

    // Timebases.
    int16_t getTimebase(int16_t timebase, int32_t sampleCount, float* timeInterval, int16_t* timeUnits,
                        int16_t oversample, int32_t* maxSamples) const;
    int16_t getTimebaseStateless(int16_t channelMask, int16_t etsMode, int16_t etsCycles, int16_t timebase,
                                 int32_t sampleCount, float* timeInterval, int16_t* timeUnits, int16_t oversample,
                                 int32_t* maxSamples) const;
    // The model's oversampling limit; maxOversample may be null.
    int16_t getMaxOversample(int32_t* maxOversample) const;

    // Trigger and ETS.
    int16_t setTrigger(int16_t source, int16_t threshold, int16_t direction, int16_t delay, int16_t autoTriggerMs);
    int32_t setEts(int16_t mode, int16_t etsCycles);

    // Block capture and streaming, forwarded to acquisition/.
    int16_t runBlock(int32_t sampleCount, int16_t timebase, int16_t oversample, int32_t* captureTime);
    int16_t ready();
    int16_t stop();
    // Reads, block or streaming; read.channels[n] receives channel n and may be null.
    int32_t getTimesAndValues(const ReadBuffers& read, int16_t timeUnits);
    int16_t runStreaming(int16_t sampleIntervalMs, int16_t windowed);

private:
    // What the unit's block capture and stream see of it (instrument/acquisition_view.cpp).
    class View final : public UnitView {
    public:
        explicit View(EmulonObject& unit) : unit_(unit) {}
        const DeviceDescriptor& model() const override;
        bool channelEnabled(int32_t channel) const override;
        int16_t enabledChannelCount() const override;
        CountScale countScale(int32_t channel) const override;
        float countsToVolts(int32_t channel, int16_t count) const override;
        int32_t adcStep() const override;
        int16_t timebase(int16_t timebase, int32_t sampleCount, int16_t oversample, float* interval,
                         int16_t* finestUnits) const override;
        CaptureSettings captureSettings() const override;
        SignalGenerator& source(int32_t index) override;
        int32_t triggerSourceIndex() const override;
        void clearTrigger() override;
        const UnitClock& clock() const override;
        SeededRuns* seededRuns() override;

    private:
        EmulonObject& unit_;
    };

    // Marks no source as trigger source and re-sends the stored settings.
    void clearTrigger();
    // The index among the sources of the one that the trigger source code
    // names; channel 0's for "none".
    int32_t triggerSourceIndex() const;
    // Records why a channel number is refused; returns 0.
    int refuseChannel(int32_t channel) const;

    DeviceDescriptor descriptor_;
    int32_t sourceCount_;
    std::unique_ptr<SignalGenerator[]> sources_;  // destroyed last to first
    std::unique_ptr<ChannelSettings[]> channels_;
    UnitSettings settings_;
    std::optional<SeededRuns> seededRuns_;
    UnitClock clock_;
    View view_{*this};
    BlockAcquisition block_{view_};
    StreamAcquisition stream_{view_};
};

}  // namespace emulon
