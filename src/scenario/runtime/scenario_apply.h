// A scenario's model entry put in force on a unit just opened.
#pragma once

#include "scenario/scenario.h"

namespace emulon {
class EmulonObject;
}  // namespace emulon

namespace emulon::scenario {

// Switches on the inputs the entry names, on a unit of the entry's model (or
// any model, for kAnyModel: inputs the unit lacks are skipped), and sets the
// pace of its clock.
void applyEntry(const ModelEntry& entry, EmulonObject& unit);

}  // namespace emulon::scenario
