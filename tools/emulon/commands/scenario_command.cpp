#include <iostream>

#include "command_error.h"
#include "commands.h"
#include "scenario/scenario.h"

namespace emulon::cli {

void checkScenario(const Settings& settings) {
    // The library's own parser, so the check says exactly what opening a unit would.
    const scenario::Outcome<scenario::Scenario> result = scenario::loadScenarioFile(settings.scenarioFile);
    if (!result) throw CommandError(kExitBadArguments, result.reason());
    std::cout << settings.scenarioFile << ": a valid scenario for ";
    const auto& models = result->models;
    // The models named first; "every other model" only makes sense after them.
    std::size_t listed = 0;
    for (const auto& [name, entry] : models)
        if (name != scenario::kAnyModel)
            std::cout << (listed++ ? ", " : "") << name << (entry.unplugged ? " (unplugged)" : "");
    const auto any = models.find(scenario::kAnyModel);
    if (any != models.end())
        std::cout << (listed ? " and " : "") << (listed ? "every other model" : "every model")
                  << (any->second.unplugged ? " (unplugged)" : "");
    if (models.empty()) std::cout << "no model";
    if (result->seed) std::cout << "; seed " << *result->seed;
    std::cout << '\n';
}

}  // namespace emulon::cli
