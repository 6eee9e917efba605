// The generated stored waveform tables; use storedWaveform() instead.
#pragma once

#include <cstdint>

#include "signal/stored_waveforms.h"

namespace emulon {

extern const int32_t kStoredWaveformTable1[kStoredWaveformLength];
extern const int32_t kStoredWaveformTable2[kStoredWaveformLength];
extern const int32_t kStoredWaveformTable3[kStoredWaveformLength];
extern const int32_t kStoredWaveformTable4[kStoredWaveformLength];

}  // namespace emulon
