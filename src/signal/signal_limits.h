// The signal a source starts with, and the bounds of the signals it accepts:
// shared by the sources and the scenario parser, which checks a scenario's
// signals before any unit is opened.
#pragma once

#include <cstdint>
#include <string>

#include "Emulon.h"
#include "signal/wave_type.h"

namespace emulon {

// A new source's waveform, until a signal is set.
constexpr float kDefaultFrequency = 1000.0f;
constexpr float kDefaultAmplitude = 1.0f;
constexpr float kDefaultOffset = 0.0f;
constexpr int32_t kDefaultWaveType = WaveSine;

constexpr double kMaxFrequency = EMULON_MAX_SIGGEN_FREQUENCY;
constexpr double kMaxAmplitude = EMULON_MAX_SIGGEN_AMPLITUDE;
constexpr double kMaxOffset = EMULON_MAX_SIGGEN_OFFSET;

// Single-precision arguments against double bounds; NaN fails every test.
constexpr bool frequencyAllowed(float frequency) { return frequency >= 0.0 && frequency <= kMaxFrequency; }
constexpr bool amplitudeAllowed(float amplitude) { return amplitude > 0.0 && amplitude <= kMaxAmplitude; }
constexpr bool offsetAllowed(float offset) { return offset >= -kMaxOffset && offset <= kMaxOffset; }
constexpr bool signalAllowed(float frequency, float amplitude, float offset) {
    return frequencyAllowed(frequency) && amplitudeAllowed(amplitude) && offsetAllowed(offset);
}

// Why a source refuses these arguments, naming the first value out of its
// bounds and those bounds; empty when it accepts them.
std::string signalRefusal(float frequency, float amplitude, float offset);

}  // namespace emulon
