// Where a recording goes: a summary on stdout when no output is named, the
// data on stdout for "-", or a file with its metadata beside it as FILE.json.
#pragma once

#include <nlohmann/json.hpp>

#include "output_file.h"
#include "recording.h"
#include "settings.h"

namespace emulon::cli {

// metadata: what describeRun gave; the file's name and format are added.
void deliver(const Settings& settings, const output::Recording& recording, nlohmann::json metadata);

// Closes a file its data were written into, writes the sidecar beside it
// (not beside a device or a FIFO) and puts both in place.
void commitWithSidecar(OutputFile& data, const Settings& settings, const output::Recording& recording,
                       nlohmann::json metadata);

}  // namespace emulon::cli
