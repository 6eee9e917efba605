// The generated stored waveform tables; use storedWaveform() instead.
#pragma once

#include <cstdint>

#include "signal/wave_type.h"

namespace emulon {

extern const int32_t kStoredWaveformTable1[kStoredWaveformLength];
extern const int32_t kStoredWaveformTable2[kStoredWaveformLength];
extern const int32_t kStoredWaveformTable3[kStoredWaveformLength];
extern const int32_t kStoredWaveformTable4[kStoredWaveformLength];

}  // namespace emulon
