// EMULON_SCENARIO set to a file for one open, as `--scenario FILE` asks, and
// put back as it was when the open is done.
#pragma once

#include <optional>
#include <string>

#include "private_file.h"
#include "scenario/open_settings.h"

namespace emulon::cli {

class ScenarioForOpen {
public:
    // An empty path leaves the variable as it is.
    explicit ScenarioForOpen(const std::string& path) : set_(!path.empty()) {
        if (!set_) return;
        previous_ = variableValue(kVariable);
        setVariable(kVariable, path);
    }
    ~ScenarioForOpen() {
        if (!set_) return;
        if (previous_) {
            setVariable(kVariable, *previous_);
        } else {
            clearVariable(kVariable);
        }
    }
    ScenarioForOpen(const ScenarioForOpen&) = delete;
    ScenarioForOpen& operator=(const ScenarioForOpen&) = delete;

private:
    static constexpr const char* kVariable = scenario::kScenarioVariable;
    bool set_;
    std::optional<std::string> previous_;
};

}  // namespace emulon::cli
