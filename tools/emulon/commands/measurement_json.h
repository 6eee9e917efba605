// The measurements of a recording's traces as scripts read them, from the
// panel's API and from `emulon capture --summary json` alike.
#pragma once

#include <nlohmann/json.hpp>

#include "recording.h"
#include "settings.h"

namespace emulon::cli {

// {"min": V, "max": V, "pk_pk": V, "mean": V, "rms": V, "frequency": Hz, "period": s, "rise_time": s,
//  "fall_time": s, "duty_cycle": fraction}, each null where it cannot be had.
nlohmann::json measurementsJson(const output::Recording& recording, const output::Trace& trace,
                                double knownFrequency);

// The frequency of the signal that settings put on a channel; 0 when none is set there.
double signalFrequencyOn(const InstrumentSettings& settings, char channelName);

// What `--summary json` prints: the capture's shape and each trace's measurements.
nlohmann::json summaryJson(const InstrumentSettings& settings, const output::Recording& recording);

}  // namespace emulon::cli
