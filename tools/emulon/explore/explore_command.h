// `emulon explore [OPTIONS] -- COMMAND [ARGS...]`: learns the driver calls
// COMMAND makes, runs it under every fault planned from them, classifies
// each run and reports. Returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace emulon::explore {

// args are the words after `explore`.
int runExploreCommand(const std::vector<std::string>& args);

}  // namespace emulon::explore
