// EMULON_SCENARIO set to a file for one open, as `--scenario FILE` asks, and
// EMULON_SEED as `--seed N` does, each put back as it was when the open is done.
#pragma once

#include <optional>
#include <string>

#include "environment.h"
#include "trace/opt_in_variables.h"

namespace emulon::cli {

// An environment variable set (or cleared) for one open, as an option asks,
// and put back as it was when the open is done.
class VariableForOpen {
public:
    // An empty value leaves the variable as it is.
    VariableForOpen(const char* name, const std::string& value) : name_(name), set_(!value.empty()) {
        if (!set_) return;
        previous_ = variableValue(name_);
        setVariable(name_, value);
    }
    // No value: the variable is unset for the open.
    explicit VariableForOpen(const char* name) : name_(name), set_(true) {
        previous_ = variableValue(name_);
        clearVariable(name_);
    }
    ~VariableForOpen() {
        if (!set_) return;
        if (previous_) {
            setVariable(name_, *previous_);
        } else {
            clearVariable(name_);
        }
    }
    VariableForOpen(const VariableForOpen&) = delete;
    VariableForOpen& operator=(const VariableForOpen&) = delete;

private:
    const char* name_;
    bool set_;
    std::optional<std::string> previous_;
};

class ScenarioForOpen : public VariableForOpen {
public:
    // An empty path leaves the variable as it is.
    explicit ScenarioForOpen(const std::string& path) : VariableForOpen(scenario::kScenarioVariable, path) {}
};

// No EMULON_SCENARIO for one open: the tool's own probe of a model's facts,
// which no fault of the user's scenario may reach.
class NoScenarioForOpen : public VariableForOpen {
public:
    NoScenarioForOpen() : VariableForOpen(scenario::kScenarioVariable) {}
};

// EMULON_SEED for one open, as `--seed N` asks.
class SeedForOpen : public VariableForOpen {
public:
    explicit SeedForOpen(const std::string& seed) : VariableForOpen(scenario::kSeedVariable, seed) {}
};

}  // namespace emulon::cli
