// Stored waveform tables replayed by signal sources of the stored wave types.
#pragma once

#include <cstdint>

#include "signal/wave_type.h"

namespace emulon {

// The table of a stored wave type; nullptr for any other wave type.
const int32_t* storedWaveform(int32_t waveType);

// Smallest and largest entry, in mV, among entries first to last (inclusive,
// within the table) of the table of a stored wave type.
struct StoredExtremes {
    int32_t lowest;
    int32_t highest;
};
StoredExtremes storedWaveformExtremes(int32_t waveType, int32_t first, int32_t last);

// Mean of the first `count` entries of `table`: the exact integer sum rounded
// to float, divided by `count` in double precision and rounded to float.
// Returns 0 for an empty range.
float tableMean(const int32_t* table, int32_t count);

}  // namespace emulon
