/*
 * Reads the seed and scenario variables into an Outcome that holds either the finished settings or
 * the reason there are none. The seed is checked before the file is loaded, so a malformed one is
 * reported even when the file is bad as well. modelCallDelay goes through the same reading but
 * turns every failure into a delay of 0.
 */
#include "scenario/runtime/open_settings.h"

#include <limits>

#include "platform/environment.h"
#include "trace/excerpt.h"

namespace emulon::scenario {

Outcome<OpenSettings> readOpenSettings(std::string_view modelName) noexcept {
    try {
        OpenSettings settings;
        if (const auto seedText = platform::environmentVariable(kSeedVariable)) {
            settings.seed = parseSeed(*seedText);
            if (!settings.seed) {
                return Failure{std::string(kSeedVariable) + " " + quotedExcerpt(*seedText) +
                               " is not a whole number from 0 to " +
                               std::to_string(std::numeric_limits<uint64_t>::max())};
            }
        }
        if (const auto path = platform::environmentVariable(kScenarioVariable)) {
            Outcome<Scenario> parsed = loadScenarioFile(*path, modelName);
            if (!parsed) return Failure{parsed.reason()};
            settings.scenario = *std::move(parsed);
            // The variable wins over the file.
            if (!settings.seed) settings.seed = settings.scenario->seed;
        }
        return settings;
    } catch (...) {
        // The empty reason needs no text built, which matters when memory has run out: a second
        // exception here would end the program.
        return Failure{};
    }
}

double modelCallDelay(ExportedFunction function, const char* modelName) noexcept {
    // Most applications list the models without a scenario: no settings are read then.
    if (!platform::environmentVariable(kScenarioVariable)) return 0.0;
    const Outcome<OpenSettings> settings = readOpenSettings(modelName != nullptr ? modelName : kAnyModel);
    // A failed Outcome has no value to look into, so it is tested first. The scenario can be
    // missing even on success, as the variable is read a second time and may have been unset in
    // between.
    if (!settings || !settings->scenario) return 0.0;
    const ModelEntry* entry =
        modelName != nullptr ? settings->scenario->entryFor(modelName) : settings->scenario->entryFor(kAnyModel);
    return entry != nullptr ? entry->faults.delayOf(function) : 0.0;
}

}  // namespace emulon::scenario
