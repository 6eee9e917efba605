/*
 * Checks a scenario file by loading it, then prints one line with the models it covers and its
 * seed, or throws the parser's error with the exit code for bad arguments.
 */
#include <iostream>

#include "command_error.h"
#include "commands.h"
#include "scenario/scenario.h"

namespace emulon::cli {

void checkScenario(const Settings& settings) {
    // The library's own parser, so the check says exactly what opening a unit would.
    const scenario::ParseResult result = scenario::loadScenarioFile(settings.scenarioFile);
    if (!result.scenario) throw CommandError(kExitBadArguments, result.error);
    std::cout << settings.scenarioFile << ": a valid scenario for ";
    const auto& models = result.scenario->models;
    std::size_t listed = 0;
    // The counter is zero only on the first pass, so commas fall between names and none leads.
    for (const auto& [name, entry] : models)
        std::cout << (listed++ ? ", " : "") << (name == scenario::kAnyModel ? "every other model" : name)
                  << (entry.unplugged ? " (unplugged)" : "");
    if (models.empty()) std::cout << "no model";
    if (result.scenario->seed) std::cout << "; seed " << *result.scenario->seed;
    std::cout << '\n';
}

}  // namespace emulon::cli
