// A recording as comma-separated text: a header line, then one line per
// sample with its time in the recording's integer time unit and each
// channel's voltage.
#pragma once

#include <ostream>

#include "recording.h"

namespace emulon::output {

// Header: time_<unit>,A_V,B_V,...
void writeCsv(std::ostream& out, const Recording& recording);
// The header line and the sample lines apart, for a stream written as it is read.
void writeCsvHeader(std::ostream& out, const Recording& recording);
void writeCsvRows(std::ostream& out, const Recording& recording);

}  // namespace emulon::output
