/*
 * Loads a scenario file and tells in words what it sets up. checkScenario throws if the file is
 * refused; otherwise it prints one line naming the models, then a line for each entry from
 * entryLine, which takes its faults from faultTexts. The entry for any other model comes last in
 * both places. Nothing is printed until the file has loaded, so a refusal leaves stdout empty.
 */
#include <iostream>
#include <sstream>

#include "command_error.h"
#include "commands.h"
#include "scenario/scenario.h"

namespace emulon::cli {

namespace {

// A stream's default format keeps six significant digits and drops trailing zeros: 300.0 gives
// "300" where std::to_string would give "300.000000".
std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Inputs count from 0, so 2 gives "C"; the external input has no letter and is tested first.
std::string inputName(int32_t input) {
    return input == scenario::kExternalInput ? std::string("EXT") : std::string(1, static_cast<char>('A' + input));
}

// "fail EmulonRunBlock on calls 2, 5", "ready 300 ms late", ...: each fault, by kind.
std::vector<std::string> faultTexts(const scenario::FaultPlan& plan) {
    std::vector<std::string> texts;
    // An unplug must have one of its two conditions set: without afterMs, afterCaptures is read
    // untested.
    for (const auto& unplug : plan.unplugs)
        texts.push_back(unplug.afterMs ? "unplug " + number(*unplug.afterMs) + " ms after the open"
                                       : "unplug after capture " + std::to_string(*unplug.afterCaptures));
    for (const auto& fail : plan.fails) {
        std::string text = "fail " + std::string(nameOf(fail.function));
        // A probability takes precedence: when it is set, the list of calls is not shown.
        if (fail.probability) {
            text += " with probability " + number(*fail.probability);
        } else {
            text += fail.calls.size() == 1 ? " on call " : " on calls ";
            for (std::size_t i = 0; i < fail.calls.size(); ++i) text += (i ? ", " : "") + std::to_string(fail.calls[i]);
        }
        texts.push_back(text);
    }
    for (const auto& delay : plan.delays)
        texts.push_back("delay " + std::string(nameOf(delay.function)) + " by " + number(delay.ms) + " ms");
    for (const auto& ready : plan.readies)
        texts.push_back(ready.lateMs ? "ready " + number(*ready.lateMs) + " ms late" : "never ready");
    // The plan holds microseconds: forUs 1500 and everyUs 20000 read "drop the last 1.5 ms of
    // every 20 ms".
    for (const auto& drop : plan.drops)
        texts.push_back("drop the last " + number(static_cast<double>(drop.forUs) / 1e3) + " ms of every " +
                        number(static_cast<double>(drop.everyUs) / 1e3) + " ms");
    return texts;
}

// "  ZT9B: inputs A, EXT (locked); clock 100; faults: ..."
std::string entryLine(const std::string& name, const scenario::ModelEntry& entry) {
    std::string line = "  " + (name == scenario::kAnyModel ? std::string("every other model") : name) + ": ";
    // Returns before the inputs, clock and faults, so whatever else the entry holds is not shown.
    if (entry.unplugged) return line + "unplugged";
    std::string inputs;
    for (const auto& input : entry.inputs)
        inputs += (inputs.empty() ? "" : ", ") + inputName(input.input) + (input.locked ? " (locked)" : "");
    line += inputs.empty() ? "no inputs" : "inputs " + inputs;
    line += "; clock " + number(entry.clockRate);
    const auto faults = faultTexts(entry.faults);
    if (faults.empty()) return line + "; no faults";
    line += "; faults: ";
    for (std::size_t i = 0; i < faults.size(); ++i) line += (i ? "; " : "") + faults[i];
    return line;
}

}  // namespace

void checkScenario(const Settings& settings) {
    // The library's own parser, so the check says exactly what opening a unit would.
    const scenario::Outcome<scenario::Scenario> result = scenario::loadScenarioFile(settings.scenarioFile);
    if (!result) throw CommandError(kExitBadArguments, result.reason());
    std::cout << settings.scenarioFile << ": a valid scenario for ";
    const auto& models = result->models;
    // The models named first; "every other model" only makes sense after them.
    std::size_t listed = 0;
    // listed counts the names printed and picks the joining words: two names and the catch-all
    // give "X, Y and every other model", the catch-all alone gives "every model".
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
    // Then what each entry sets up, in the same order.
    for (const auto& [name, entry] : models)
        if (name != scenario::kAnyModel) std::cout << entryLine(name, entry) << '\n';
    if (any != models.end()) std::cout << entryLine(any->first, any->second) << '\n';
}

}  // namespace emulon::cli
