// Why a trigger may not fire, in the words that both the command line and
// the panel show: the signal must first pass the level by the model's
// hysteresis, against the direction, before a crossing counts.
#pragma once

#include <string>
#include <vector>

#include "configuration.h"
#include "settings.h"
#include "unit.h"

namespace emulon::cli {

// "A never went up through 200 mV after falling below ... (the hysteresis of
// ZT9B is ...)", without advice on what to do, which each front end words.
std::string whyNeverTriggered(const Unit& unit, const TriggerSetting& trigger, double fullScale);

// The full scale of the trigger's source: its channel's range, or the
// external input's.
double triggerFullScale(const TriggerSetting& trigger, const std::vector<ConfiguredChannel>& channels);

}  // namespace emulon::cli
