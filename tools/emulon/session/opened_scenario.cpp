#include "opened_scenario.h"

#include <filesystem>
#include <system_error>

#include "sha256.h"

namespace emulon::cli {

OpenedScenario readOpenedScenario(const std::string& path, const std::string& model) {
    OpenedScenario opened;
    // Absolute, so that the metadata names the file wherever it is read.
    std::error_code failed;
    const auto absolute = std::filesystem::absolute(path, failed);
    opened.path = failed ? path : absolute.lexically_normal().string();
    const auto text = scenario::readFileContents(path, scenario::kMaxScenarioBytes);
    if (text) opened.sha256 = sha256Hex(*text);
    // The open read the same file a moment ago; one changed since gives its own signals, or none.
    const auto parsed = scenario::loadScenarioFile(path, model);
    if (!parsed) return opened;
    opened.seed = parsed->seed;
    if (const scenario::ModelEntry* entry = parsed->entryFor(model)) opened.inputs = entry->inputs;
    return opened;
}

}  // namespace emulon::cli
