// A recording drawn as an oscilloscope screen in SVG: graticule of 10 x 8
// divisions, one trace per channel on its own range, the trigger level and
// the trigger time, and the settings written under the screen.
#pragma once

#include <ostream>

#include "recording.h"

namespace emulon::output {

void writeScopeSvg(std::ostream& out, const Recording& recording);

}  // namespace emulon::output
