// The keys that version 2 adds to a model entry: "clock" and "faults".
#pragma once

#include <string>

#include "scenario/faults.h"
#include "scenario/json_checks.h"

namespace emulon::scenario {

double clockRateAt(const Json& value, const std::string& where);
FaultPlan faultPlanAt(const Json& value, const std::string& where);

}  // namespace emulon::scenario
