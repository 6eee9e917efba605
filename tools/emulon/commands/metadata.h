// The metadata written beside every output file: model, settings, interval,
// trigger, overflow, the signals in force, the scenario and seed the unit was
// opened with, and the tool's and driver's versions.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "block_run.h"
#include "configuration.h"
#include "formats.h"
#include "recording.h"
#include "settings.h"
#include "unit.h"

namespace emulon::cli {

const char* toolVersion();

// overflow: the driver's overflow bits, bit n for channel n.
nlohmann::json describeRun(const InstrumentSettings& settings, const Unit& unit,
                           const std::vector<ConfiguredChannel>& channels, const output::Recording& recording,
                           int16_t overflow);

// The "file" entry: the name and format written, and for the formats of
// other tools what they hold: the rate in whole Hz (rounded or not), and a
// WAV's volts at +-1 for each channel.
nlohmann::json fileJson(const std::string& name, output::Format format, const output::Recording& recording);
// For the summary: what a WAV's whole-Hz rate changed, or nothing.
std::string rateRoundingNote(output::Format format, const output::Recording& recording);

// The "capture" entry of a block capture's metadata.
nlohmann::json blockJson(const InstrumentSettings& settings, const Timebase& timebase);

}  // namespace emulon::cli
