/*
 * Loads the scenario that applies to a model and restates its input signals as settings the panel
 * can show. An explicit path wins over the environment variable. No path, a file that does not
 * load and a model without an entry all give an empty list, not an error.
 */
#include "scenario_signals.h"

#include <cstdio>
#include <cstdlib>

#include "environment.h"
#include "scenario/scenario.h"
#include "trace/opt_in_variables.h"

namespace emulon::panel {

namespace {

// The shortest decimal that reads back as value in single precision: what
// the scenario said (0.2, not 0.20000000298023224).
double asWritten(float value) {
    char text[32];
    // Nine significant digits tell any two floats apart, so a finite value matches by the last
    // pass at the latest. For 0.2f the first pass already does.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return std::strtod(text, nullptr);
}

}  // namespace

std::vector<ScenarioSignal> scenarioSignals(const std::string& scenarioFile, const std::string& model) {
    std::string path = scenarioFile;
    if (path.empty()) path = cli::variableValue(scenario::kScenarioVariable).value_or("");
    if (path.empty()) return {};
    const auto loaded = scenario::loadScenarioFile(path, model);
    if (!loaded) return {};
    const scenario::ModelEntry* entry = loaded->entryFor(model);
    if (entry == nullptr) return {};
    std::vector<ScenarioSignal> signals;
    for (const auto& input : entry->inputs) {
        ScenarioSignal shown;
        // The external input is told by its flag, so its channel number is only a filler 0.
        shown.signal.input = input.input == scenario::kExternalInput
                                 ? cli::Input{true, 0}
                                 : cli::Input{false, static_cast<int16_t>(input.input)};
        shown.signal.waveType = static_cast<int16_t>(input.waveType);
        shown.signal.frequency = asWritten(input.frequency);
        shown.signal.amplitude = asWritten(input.amplitude);
        shown.signal.offset = asWritten(input.offset);
        shown.recording = input.recording != nullptr;
        shown.locked = input.locked;
        signals.push_back(shown);
    }
    return signals;
}

}  // namespace emulon::panel
