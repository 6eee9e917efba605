// Hands the channel, signal and trigger settings to the driver, and explains
// a refusal with what the model allows.
#pragma once

#include <vector>

#include "recording.h"
#include "settings.h"
#include "unit.h"

namespace emulon::cli {

struct ConfiguredChannel {
    int16_t channel = 0;
    int16_t range = 0;
    bool enabled = true;
    bool dcCoupled = true;
};

// Channel A on its default settings when none is given. Returns every
// channel set, in channel order; the last setting of a channel counts.
std::vector<ConfiguredChannel> configureInputs(const Unit& unit, const InstrumentSettings& settings);

// Sets the trigger (a source channel that was not configured is set up,
// disabled, on the default range so that the level has a scale) and returns
// the mark for the screen.
output::TriggerMark configureTrigger(const Unit& unit, const TriggerSetting& trigger,
                                     std::vector<ConfiguredChannel>& channels);

// The enabled channels, in channel order, as empty traces.
std::vector<output::Trace> tracesOf(const std::vector<ConfiguredChannel>& channels);

// An empty recording of the enabled channels, scaled as the unit's driver
// scales them. Every run refuses alike when no channel is enabled.
output::Recording recordingOf(const Unit& unit, const std::vector<ConfiguredChannel>& channels);

}  // namespace emulon::cli
