// Waveform synthesis: the voltage of one sample of a signal source.
#pragma once

#include <cstdint>

#include "signal/random/noise.h"
#include "signal/wave_type.h"

namespace emulon {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFourPi = 12.566370614359172;
// 4π as the single-precision value that indexes the stored tables, 2π as
// the one that indexes a recording.
constexpr double kFourPiSingle = 12.566370964050293;
constexpr double kTwoPiSingle = 6.2831854820251465;
// Noise spans 0 to this fraction of the amplitude.
constexpr double kNoiseFraction = 0.25 / 100.0;

// The settings of a source that shape its samples, read once per use.
struct Waveform {
    bool on;
    int32_t waveType;
    float amplitude;
    float offset;
    bool dcCoupled;
    // A recording replayed in place of the wave type: volts over one period,
    // offset holding their mean. Null when none is.
    const float* recording = nullptr;
    int32_t recordingLength = 0;
    float recordingLowest = 0.0f;
    float recordingHighest = 0.0f;
};

// The unreduced phase of the sample `index` steps after startPhase.
double samplePhase(double startPhase, double phaseStep, int32_t index);
// The phase reduced into [0, period), rounded to single precision as the
// wave formulas take it.
float reducePhase(double phase, double period);
// The entry of a stored table that a phase reduced into [0, 4π) reads.
int32_t storedEntry(float phi4);
// The entry of a recording of `length` volts that a phase reduced into
// [0, 2π) reads.
int32_t recordingEntry(float phi2, int32_t length);

// The voltage `index` samples of phaseStep after startPhase before its noise,
// in the double precision the noise is added in.
double cleanSample(const Waveform& wave, double startPhase, double phaseStep, int32_t index);
// A clean value with the noise of one draw (0 to kRandomMax) added, rounded as
// every sample is. Monotonic in both arguments, which the trigger search uses
// to count the draws that put a sample beyond a level.
float withNoise(double clean, float amplitude, int32_t draw);

// Mean of a recording: the sum in double, divided by the count, rounded to
// single precision. 0 for an empty one.
float recordingMean(const float* volts, int32_t count);

// The voltage `index` samples of phaseStep after startPhase, noise included,
// drawn from the calling thread's generator.
float synthesiseSample(const Waveform& wave, double startPhase, double phaseStep, int32_t index);

// Bounds that hold every sample synthesiseSample can give at an unreduced
// phase from phaseLow to phaseHigh, noise and rounding included. False when
// the waveform has no such bounds to offer.
struct SampleBounds {
    double low;
    double high;
};
bool sampleBounds(const Waveform& wave, double phaseLow, double phaseHigh, SampleBounds* bounds);

// The lowest and highest value any sample synthesiseSample gives can take,
// noise included: the formulas at the extremes of their inputs, exact, with
// no margin (the roundings keep the order of values).
struct SampleRange {
    float lowest;
    float highest;
};
SampleRange sampleRange(const Waveform& wave);

// out[i] = the voltage of sample i for i in [0, count), computed sample by
// sample as synthesiseSample does, with the noise of position
// firstPosition + i of the stream `noise`. The reference that every faster
// path is checked against.
void synthesiseBlock(const Waveform& wave, double startPhase, double phaseStep, int32_t count, NoiseKey noise,
                     uint64_t firstPosition, float* out);

}  // namespace emulon
