// The signals a scenario puts on the unit's inputs at open, so that the
// panel shows what drives them until it sets signals of its own.
#pragma once

#include <string>
#include <vector>

#include "settings.h"

namespace emulon::panel {

struct ScenarioSignal {
    cli::SignalSetting signal;  // a recording's frequency and amplitude; its wave type means nothing
    bool recording = false;     // a file's values, replayed, rather than a wave
    bool locked = false;        // the driver keeps it whatever is set
};

// Those of the scenario file named (else EMULON_SCENARIO's) for the model;
// none without a scenario, or with one the open would not have taken.
std::vector<ScenarioSignal> scenarioSignals(const std::string& scenarioFile, const std::string& model);

}  // namespace emulon::panel
