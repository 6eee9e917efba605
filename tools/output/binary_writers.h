// The counts of a recording as binary data: one row per sample, one int16
// column per channel, little-endian whatever the host.
#pragma once

#include <ostream>

#include "recording.h"

namespace emulon::output {

// NumPy's .npy format, version 1.0: dtype '<i2', shape (samples, channels).
void writeNpy(std::ostream& out, const Recording& recording);

// The same rows with no header, for pipes.
void writeRawCounts(std::ostream& out, const Recording& recording);

}  // namespace emulon::output
