// The numbers a scope shows under its screen, for one trace of a recording:
// computed here once, for the panel's page, its API and the command line's
// summary alike.
#pragma once

#include <optional>

#include "recording.h"

namespace emulon::output {

struct Measurements {
    double min = 0.0, max = 0.0, peakToPeak = 0.0, mean = 0.0, rms = 0.0;  // volts
    // From the crossings of the middle level, with a hysteresis of a tenth of
    // the peak-to-peak; none over fewer than two whole periods, for crossings
    // too irregular to be a period (noise), or for fewer than four samples a
    // period (what the samples show is then an alias).
    std::optional<double> frequency, period;  // hertz, seconds
    std::optional<double> riseTime, fallTime;  // 10 % to 90 % of the peak-to-peak, mean of the whole edges
    std::optional<double> dutyCycle;           // the fraction of the whole periods above the middle level
};

// None for a trace without samples. knownFrequency: the frequency of the
// signal known to drive the input (0: unknown); when its period spans fewer
// than four samples, no frequency, period or duty cycle is given either.
std::optional<Measurements> measure(const Recording& recording, const Trace& trace, double knownFrequency = 0.0);

}  // namespace emulon::output
