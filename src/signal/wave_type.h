// Wave types of a signal source and the families they fall into.
#pragma once

#include <cstdint>

#include "Emulon.h"

namespace emulon {

enum WaveType : int32_t {
    WaveSine = EMULON_WAVE_SINE,
    WaveSquare = EMULON_WAVE_SQUARE,
    WaveTriangle = EMULON_WAVE_TRIANGLE,
    WaveRampUp = EMULON_WAVE_RAMP_UP,
    WaveRampDown = EMULON_WAVE_RAMP_DOWN,
    WaveStored1 = EMULON_WAVE_STORED_1,
    WaveStored2 = EMULON_WAVE_STORED_2,
    WaveStored3 = EMULON_WAVE_STORED_3,
    WaveStored4 = EMULON_WAVE_STORED_4,
};

constexpr int32_t kStoredWaveCount = WaveStored4 - WaveStored1 + 1;
// Entries in each stored wave's table.
constexpr int32_t kStoredWaveformLength = 48837;

// Shapes given by a formula of the phase.
constexpr bool isComputedWave(int32_t waveType) { return waveType >= WaveSine && waveType <= WaveRampDown; }

// Shapes replayed from a recorded table.
constexpr bool isStoredWave(int32_t waveType) { return waveType >= WaveStored1 && waveType <= WaveStored4; }

// Any other number is accepted from the caller but synthesises no signal, only noise.
constexpr bool isKnownWave(int32_t waveType) { return isComputedWave(waveType) || isStoredWave(waveType); }

// 0 for WaveStored1 up to kStoredWaveCount - 1; waveType must be a stored wave.
constexpr int32_t storedTableIndex(int32_t waveType) { return waveType - WaveStored1; }

}  // namespace emulon
