// A recording as comma-separated text: a header line, then one line per
// sample with its time in the recording's integer time unit and each
// channel's voltage.
#pragma once

#include <ostream>

#include "recording.h"

namespace emulon::output {

// Header: time_<unit>,A_V,B_V,...
void writeCsv(std::ostream& out, const Recording& recording);

}  // namespace emulon::output
