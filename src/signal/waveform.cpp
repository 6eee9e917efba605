#include "signal/waveform.h"

#include <cmath>

#include "signal/random.h"
#include "signal/stored_waveforms.h"

namespace emulon {

namespace {

// 4π as the single-precision value that indexes the stored tables.
constexpr double kFourPiSingle = 12.566370964050293;
constexpr double kNoiseFraction = 0.25 / 100.0;

// The phase reduced into [0, period), rounded to single precision as the
// waveform formulas take it.
float reducePhase(double phase, double period) {
    double reduced = std::fmod(phase, period);
    if (reduced < 0.0) reduced += period;
    return static_cast<float>(reduced);
}

bool isStored(int32_t waveType) { return waveType >= 5 && waveType <= 8; }

double computedValue(int32_t waveType, float phi2, double amplitude) {
    const double phase = phi2;
    switch (waveType) {
        case 0:
            return static_cast<double>(static_cast<float>(std::sin(phase))) * amplitude;
        case 1:
            return phase < kPi ? amplitude : -amplitude;
        case 2:
            return phase < kPi ? phase * (2.0 * amplitude / kPi) - amplitude
                               : phase * (-2.0 * amplitude / kPi) + 3.0 * amplitude;
        case 3:
            return (phase / kPi - 1.0) * amplitude;
        default:  // 4
            return (1.0 - phase / kPi) * amplitude;
    }
}

double storedValue(const int32_t* table, float phi4) {
    const float position = static_cast<float>(static_cast<double>(phi4) / kFourPiSingle * kStoredWaveformLength);
    int32_t entry = static_cast<int32_t>(position);
    // A phase that rounds up to 4π in single precision lands one past the end.
    if (entry >= kStoredWaveformLength) entry = 0;
    return table[entry] / 1000.0;
}

// Inlined into the block loop below, where reads spend their time.
inline float sampleOf(const Waveform& wave, const int32_t* table, double startPhase, double phaseStep, int32_t index,
                      ThreadRandom& random) {
    const double amplitude = wave.amplitude;
    double value = 0.0;
    if (wave.on && wave.waveType >= 0 && wave.waveType <= 8) {
        double start = startPhase;
        if (start < 0.0) start += kTwoPi;
        const double phase = start + static_cast<double>(index) * phaseStep;
        if (isStored(wave.waveType)) {
            value = storedValue(table, reducePhase(phase, kFourPi));
            // The offset is the table's mean: AC coupling removes it.
            if (!wave.dcCoupled) value -= wave.offset;
        } else {
            value = computedValue(wave.waveType, reducePhase(phase, kTwoPi), amplitude);
            if (wave.dcCoupled) value += wave.offset;
        }
    }
    const double noise = random.next() / static_cast<double>(kRandomMax) * (amplitude * kNoiseFraction);
    return static_cast<float>(value + noise);
}

}  // namespace

float synthesiseSample(const Waveform& wave, double startPhase, double phaseStep, int32_t index) {
    ThreadRandom random;
    return sampleOf(wave, storedWaveform(wave.waveType), startPhase, phaseStep, index, random);
}

void synthesiseBlock(const Waveform& wave, double startPhase, double phaseStep, int32_t count, float* out) {
    ThreadRandom random;
    const int32_t* table = storedWaveform(wave.waveType);
    for (int32_t i = 0; i < count; ++i) out[i] = sampleOf(wave, table, startPhase, phaseStep, i, random);
}

}  // namespace emulon
