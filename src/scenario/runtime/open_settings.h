// What the environment asks of a unit being opened: the scenario that
// EMULON_SCENARIO names and the seed of EMULON_SEED (or the scenario's).
// Both are read anew at every open, so a test may change them between opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scenario/scenario.h"
#include "scenario/seed_text.h"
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

}  // namespace emulon::scenario
