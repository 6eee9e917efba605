// Waveform synthesis: the voltage of one sample of a signal source.
#pragma once

#include <cstdint>

#include "signal/wave_type.h"

namespace emulon {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFourPi = 12.566370614359172;

// The settings of a source that shape its samples, read once per use.
struct Waveform {
    bool on;
    int32_t waveType;
    float amplitude;
    float offset;
    bool dcCoupled;
};

// The voltage `index` samples of phaseStep after startPhase, noise included.
float synthesiseSample(const Waveform& wave, double startPhase, double phaseStep, int32_t index);

// Bounds that hold every sample synthesiseSample can give at an unreduced
// phase from phaseLow to phaseHigh, noise and rounding included. False when
// the waveform has no such bounds to offer (the stored tables).
struct SampleBounds {
    double low;
    double high;
};
bool sampleBounds(const Waveform& wave, double phaseLow, double phaseHigh, SampleBounds* bounds);

// out[i] = synthesiseSample(wave, startPhase, phaseStep, i) for i in [0, count).
void synthesiseBlock(const Waveform& wave, double startPhase, double phaseStep, int32_t count, float* out);

}  // namespace emulon
