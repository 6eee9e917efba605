// The scenario files of the runs: the base scenario with a schedule's faults
// in the entries of the models they aim at, and the clock asked for.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fault_plan.h"

namespace emulon::explore {

class ScheduleScenarios {
public:
    // Reads and checks the base scenario (none: path empty); throws
    // ExploreError with the library's reason when it would fail every open.
    ScheduleScenarios(const std::string& basePath, std::optional<double> clock);

    // Whether the learning run needs a scenario file at all.
    bool needsFile() const { return hasBase_ || clock_.has_value(); }
    // The document for these faults (none: the learning run's), version 2.
    std::string text(const std::vector<Fault>& faults) const;
    // The reason the library would refuse text(faults), if it would.
    std::optional<std::string> refusal(const std::vector<Fault>& faults) const;
    // The unit clock each model seen runs at.
    std::map<std::string, double> clocks(const std::vector<std::string>& models) const;

private:
    nlohmann::ordered_json& entryOf(nlohmann::ordered_json& models, const std::string& model) const;

    nlohmann::ordered_json base_;
    bool hasBase_ = false;
    std::optional<double> clock_;
};

}  // namespace emulon::explore
