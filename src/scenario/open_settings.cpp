/*
 * Turns the two environment variables into the settings for one open. readOpenSettings takes the
 * seed first and the scenario file second, and reports trouble through failed and error instead of
 * throwing. modelCallDelay repeats that reading to find how long a call that names a model is held
 * up.
 */
#include "scenario/open_settings.h"

#include <charconv>
#include <limits>

#include "platform/environment.h"
#include "trace/excerpt.h"

namespace emulon::scenario {

// The whole text must be digits: from_chars takes no blanks, and no sign for an unsigned type, and
// stopping early is refused too. So "12x", "+5", an empty text and 18446744073709551616, one past
// the largest value, all give no seed.
std::optional<uint64_t> parseSeed(std::string_view text) {
    uint64_t seed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return seed;
}

OpenSettings readOpenSettings(std::string_view modelName) noexcept {
    OpenSettings settings;
    try {
        if (const auto seedText = platform::environmentVariable(kSeedVariable)) {
            settings.seed = parseSeed(*seedText);
            if (!settings.seed) {
                settings.failed = true;
                settings.error = std::string(kSeedVariable) + " " + quotedExcerpt(*seedText) +
                                 " is not a whole number from 0 to " +
                                 std::to_string(std::numeric_limits<uint64_t>::max());
                return settings;
            }
        }
        if (const auto path = platform::environmentVariable(kScenarioVariable)) {
            ParseResult parsed = loadScenarioFile(*path, modelName);
            if (!parsed.scenario) {
                settings.failed = true;
                settings.error = std::move(parsed.error);
                return settings;
            }
            settings.scenario = std::move(parsed.scenario);
            // The variable wins over the file.
            if (!settings.seed) settings.seed = settings.scenario->seed;
        }
    } catch (...) {
        // Drops what was filled in before the exception, so this failure carries neither seed nor
        // scenario. No message is formed, since that could throw again out of a noexcept function.
        settings = OpenSettings{};
        settings.failed = true;
    }
    return settings;
}

double modelCallDelay(ExportedFunction function, const char* modelName) noexcept {
    // Most applications list the models without a scenario: no settings are read then.
    if (!platform::environmentVariable(kScenarioVariable)) return 0.0;
    // A malformed seed returns before the file is loaded, so it too means no delay.
    const OpenSettings settings = readOpenSettings(modelName != nullptr ? modelName : kAnyModel);
    if (!settings.scenario) return 0.0;
    const ModelEntry* entry = modelName != nullptr ? settings.scenario->entryFor(modelName)
                                                   : settings.scenario->entryFor(kAnyModel);
    return entry != nullptr ? entry->faults.delayOf(function) : 0.0;
}

}  // namespace emulon::scenario
