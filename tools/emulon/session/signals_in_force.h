// What each input of a unit carries once the command's signals are set: the
// command line's last --siggen for it, else what the unit's scenario sets
// there; a scenario's locked input keeps its own whatever is asked.
#pragma once

#include <vector>

#include "settings.h"
#include "unit.h"

namespace emulon::cli {

struct SignalInForce {
    SignalSetting signal;
    bool recorded = false;      // a scenario's recording: frequency is its period's, no wave type applies
    bool timed = false;         // a scenario's timed recording ("capture"): no frequency, amplitude or wave
    bool fromScenario = false;
    bool locked = false;
};

// In input order, channels first, then the external input; inputs the model lacks are left out.
std::vector<SignalInForce> signalsInForce(const InstrumentSettings& settings, const Unit& unit);

}  // namespace emulon::cli
