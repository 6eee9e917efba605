// EmulonObject::View: the unit as its block capture and stream see it.
#include "instrument/emulon_object.h"

namespace emulon {

const DeviceDescriptor& EmulonObject::View::model() const { return unit_.descriptor_; }

// The channel is not checked here: it must lie in 0 to channelCount - 1.
bool EmulonObject::View::channelEnabled(int32_t channel) const { return unit_.channels_[channel].enabled != 0; }

int16_t EmulonObject::View::enabledChannelCount() const { return unit_.enabledChannelCount(); }

CountScale EmulonObject::View::countScale(int32_t channel) const { return unit_.countScale(channel); }

float EmulonObject::View::countsToVolts(int32_t channel, int16_t count) const {
    return unit_.countsToVolts(channel, count);
}

int32_t EmulonObject::View::adcStep() const { return unit_.adcStep(); }

int16_t EmulonObject::View::timebase(int16_t timebase, int32_t sampleCount, int16_t oversample, float* interval,
                                     int16_t* finestUnits) const {
    // The order of the arguments differs from the view's own, with oversample after the two
    // outputs. The null is the sample limit, which the view does not pass on.
    return unit_.getTimebase(timebase, sampleCount, interval, finestUnits, oversample, nullptr);
}

// Returns a copy, so a setting changed later does not reach a CaptureSettings already taken.
// Stored ETS cycles count only while ETS is on: 20 cycles with mode 0 are reported as 0.
CaptureSettings EmulonObject::View::captureSettings() const {
    const UnitSettings& settings = unit_.settings_;
    return CaptureSettings{settings.triggerSource != EMULON_TRIGGER_NONE,
                           settings.triggerSource,
                           settings.triggerThreshold,
                           settings.triggerDelay,
                           settings.autoTriggerMs,
                           settings.etsMode != 0 ? settings.etsCycles : 0};
}

// Unlike signalSource(), this does not check the index.
SignalGenerator& EmulonObject::View::source(int32_t index) { return unit_.sources_[index]; }

int32_t EmulonObject::View::triggerSourceIndex() const { return unit_.triggerSourceIndex(); }

void EmulonObject::View::clearTrigger() { unit_.clearTrigger(); }

const UnitClock& EmulonObject::View::clock() const { return unit_.clock_; }

// Points at the unit's own state rather than a copy; nullptr means that no seed was set.
SeededRuns* EmulonObject::View::seededRuns() { return unit_.seededRuns_ ? &*unit_.seededRuns_ : nullptr; }

}  // namespace emulon
