// The counts of a recording as binary data: one row per sample, one int16
// column per channel, little-endian whatever the host.
#pragma once

#include <cstddef>
#include <ostream>

#include "recording.h"

namespace emulon::output {

// NumPy's .npy format, version 1.0: dtype '<i2', shape (samples, channels).
void writeNpy(std::ostream& out, const Recording& recording);

// The header alone. It is 128 bytes for every count of samples below 10^58,
// so that a stream may write it first and again with its count at the end.
void writeNpyHeader(std::ostream& out, std::size_t samples, std::size_t channels);

// The same rows with no header, for pipes.
void writeRawCounts(std::ostream& out, const Recording& recording);

}  // namespace emulon::output
