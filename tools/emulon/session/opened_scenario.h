// The scenario file a unit was opened with, read again after the open: for
// the run's metadata (which file, and whether it is still the same text) and
// for the signals its entry for the model sets on the unit's inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scenario/scenario.h"

namespace emulon::cli {

struct OpenedScenario {
    std::string path;    // absolute
    std::string sha256;  // of its text, as sha256sum gives it; empty when it can no longer be read
    std::optional<uint64_t> seed;               // the file's own
    std::vector<scenario::InputSignal> inputs;  // of the entry that serves the model
};

OpenedScenario readOpenedScenario(const std::string& path, const std::string& model);

}  // namespace emulon::cli
