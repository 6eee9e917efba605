// The keys of a channel entry that replays a timed recording ("capture").
#pragma once

#include <string>

#include "scenario/json_checks.h"
#include "scenario/scenario.h"

namespace emulon::scenario {

constexpr double kLowestSpeed = 0.001;
constexpr double kHighestSpeed = 1000.0;

// The replay an entry with "capture" names, its trace read through `read`
// unless that is null; throws a Refusal naming the key.
TimedReplay parseCaptureEntry(const Json& entry, int64_t version, const std::string& where,
                              const CaptureReader* read);

}  // namespace emulon::scenario
