// What the environment asks of a unit being opened: the scenario that
// EMULON_SCENARIO names and the seed of EMULON_SEED (or the scenario's).
// Both are read anew at every open, so a test may change them between opens.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scenario/scenario.h"
#include "trace/opt_in_variables.h"

namespace emulon::scenario {

struct OpenSettings {
    std::optional<Scenario> scenario;
    std::optional<uint64_t> seed;  // the variable's, else the scenario's
};

// For a unit of the named model: only its entry's recordings are read. A
// failure means no open may succeed; its reason is empty where none could be
// formed (out of memory).
Outcome<OpenSettings> readOpenSettings(std::string_view modelName) noexcept;

// The real ms by which the scenario delays the calls of function that name
// a model: its entry's, else the any-model entry's (modelName null: only
// that one's). 0 without a scenario, or with one that cannot be read.
double modelCallDelay(ExportedFunction function, const char* modelName) noexcept;

// A decimal seed, 0 to 2^64 - 1, without sign or blanks; none otherwise.
// Inline: the tool checks its --seed by it without the library's core.
inline std::optional<uint64_t> parseSeed(std::string_view text) {
    uint64_t seed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return seed;
}

}  // namespace emulon::scenario
