// One block capture as the driver runs it: the timebase chosen for a request
// (with the model's limits named when it refuses), started, and read into a
// recording once the driver reports it ready.
#pragma once

#include <cstdint>
#include <vector>

#include "Emulon.h"
#include "configuration.h"
#include "recording.h"
#include "settings.h"
#include "unit.h"

namespace emulon::cli {

struct Timebase {
    int16_t timebase = 0;
    float intervalNs = 0.0f;
    int16_t timeUnits = EMULON_TIME_NS;
    int16_t etsCycles = 0;  // 0: ETS off

    // The driver's capture time is 32-bit nanoseconds; long captures need the double.
    double captureSeconds(int32_t samples) const { return samples * (decimalOf(intervalNs) / 1e9); }
    // How long the capture takes: with ETS, one pass of the window per cycle.
    double waitSeconds(int32_t samples) const { return captureSeconds(samples) * (etsCycles > 0 ? etsCycles : 1); }
};

// settings.timebase; without it, the fastest accepted that shows three
// periods of the slowest signal in force on an enabled channel (a
// scenario's too), else the slowest
// accepted, and the fastest with no signal. CommandError (refused) naming
// what the model allows when none is accepted.
Timebase chooseTimebase(const Unit& unit, const InstrumentSettings& settings,
                        const std::vector<ConfiguredChannel>& channels, int enabled);

// EmulonSetEts for settings.etsCycles (off when 0), before the timebase is
// chosen; CommandError naming what the model takes when it refuses.
void setEts(const Unit& unit, const InstrumentSettings& settings);

// EmulonRunBlock for the request; CommandError when the driver refuses it.
void startBlock(const Unit& unit, const InstrumentSettings& settings, const Timebase& timebase);

// Reads the ready block into the recording's traces (as tracesOf made them)
// and times; returns the driver's overflow bits.
int16_t readBlock(const Unit& unit, const InstrumentSettings& settings, const Timebase& timebase,
                  output::Recording& recording);

}  // namespace emulon::cli
