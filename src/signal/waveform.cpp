#include "signal/waveform.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "signal/data/stored_waveforms.h"
#include "signal/random/random.h"

namespace emulon {

float reducePhase(double phase, double period) {
    double reduced = std::fmod(phase, period);
    if (reduced < 0.0) reduced += period;
    return static_cast<float>(reduced);
}

double samplePhase(double startPhase, double phaseStep, int32_t index) {
    double start = startPhase;
    if (start < 0.0) start += kTwoPi;
    return start + static_cast<double>(index) * phaseStep;
}

int32_t recordingEntry(float phi2, int32_t length) {
    // A recording spans one period, indexed as the stored tables are.
    const float position = static_cast<float>(static_cast<double>(phi2) / kTwoPiSingle * length);
    const auto entry = static_cast<int32_t>(position);
    return entry >= length ? 0 : entry;
}

int32_t storedEntry(float phi4) {
    const float position = static_cast<float>(static_cast<double>(phi4) / kFourPiSingle * kStoredWaveformLength);
    const auto entry = static_cast<int32_t>(position);
    // A phase that rounds up to 4π in single precision lands one past the end.
    return entry >= kStoredWaveformLength ? 0 : entry;
}

namespace {

double computedValue(int32_t waveType, float phi2, double amplitude) {
    const double phase = phi2;
    switch (waveType) {
        case WaveSine:
            return static_cast<double>(static_cast<float>(std::sin(phase))) * amplitude;
        case WaveSquare:
            return phase < kPi ? amplitude : -amplitude;
        case WaveTriangle:
            return phase < kPi ? phase * (2.0 * amplitude / kPi) - amplitude
                               : phase * (-2.0 * amplitude / kPi) + 3.0 * amplitude;
        case WaveRampUp:
            return (phase / kPi - 1.0) * amplitude;
        default:  // WaveRampDown
            return (1.0 - phase / kPi) * amplitude;
    }
}

double storedValue(const int32_t* table, float phi4) { return table[storedEntry(phi4)] / 1000.0; }

double recordedValue(const float* volts, int32_t length, float phi2) { return volts[recordingEntry(phi2, length)]; }

inline double cleanOf(const Waveform& wave, const int32_t* table, double startPhase, double phaseStep, int32_t index) {
    if (!wave.on || (wave.recording == nullptr && !isKnownWave(wave.waveType))) return 0.0;
    const double phase = samplePhase(startPhase, phaseStep, index);
    if (wave.recording != nullptr) {
        const double value = recordedValue(wave.recording, wave.recordingLength, reducePhase(phase, kTwoPi));
        // Like a stored table's, the offset is the recording's mean.
        return wave.dcCoupled ? value : value - wave.offset;
    }
    if (isStoredWave(wave.waveType)) {
        const double value = storedValue(table, reducePhase(phase, kFourPi));
        // The offset is the table's mean: AC coupling removes it.
        return wave.dcCoupled ? value : value - wave.offset;
    }
    const double value = computedValue(wave.waveType, reducePhase(phase, kTwoPi), wave.amplitude);
    return wave.dcCoupled ? value + wave.offset : value;
}

// `noise` is the sample's draw, 0 to kRandomMax.
inline float sampleOf(const Waveform& wave, const int32_t* table, double startPhase, double phaseStep, int32_t index,
                      int32_t noise) {
    return withNoise(cleanOf(wave, table, startPhase, phaseStep, index), wave.amplitude, noise);
}

}  // namespace

double cleanSample(const Waveform& wave, double startPhase, double phaseStep, int32_t index) {
    return cleanOf(wave, storedWaveform(wave.waveType), startPhase, phaseStep, index);
}

float withNoise(double clean, float amplitude, int32_t draw) {
    return static_cast<float>(clean + draw / static_cast<double>(kRandomMax) *
                                          (static_cast<double>(amplitude) * kNoiseFraction));
}

float synthesiseSample(const Waveform& wave, double startPhase, double phaseStep, int32_t index) {
    return sampleOf(wave, storedWaveform(wave.waveType), startPhase, phaseStep, index, nextRandom());
}

void synthesiseBlock(const Waveform& wave, double startPhase, double phaseStep, int32_t count, NoiseKey noise,
                     uint64_t firstPosition, float* out) {
    const int32_t* table = storedWaveform(wave.waveType);
    for (int32_t i = 0; i < count; ++i) {
        out[i] = sampleOf(wave, table, startPhase, phaseStep, i, noiseAt(noise, firstPosition + i));
    }
}

namespace {

// Generous against the single-precision phase and value of a sample.
constexpr double kPhaseMargin = 1e-5;
constexpr double kValueMargin = 1e-5;

// Value of a computed wave at a reduced phase, as computedValue gives it.
double computedAt(int32_t waveType, double phase, double amplitude) {
    return computedValue(waveType, static_cast<float>(phase), amplitude);
}

// Whether [low, high] holds the phase `point` or `point` + 2 pi.
bool holds(double low, double high, double point) {
    return (low <= point && point <= high) || (low <= point + kTwoPi && point + kTwoPi <= high);
}

// Bounds of a computed wave before coupling, for reduced phases from
// `low` (in [0, 2 pi)) to `high` (below low + 2 pi).
SampleBounds computedBounds(int32_t waveType, double low, double high, double amplitude) {
    const SampleBounds full{-amplitude, amplitude};
    const double atLow = computedAt(waveType, low, amplitude);
    const double atHigh = computedAt(waveType, high >= kTwoPi ? high - kTwoPi : high, amplitude);
    SampleBounds bounds{std::min(atLow, atHigh), std::max(atLow, atHigh)};
    switch (waveType) {
        case WaveSine:
            if (holds(low, high, kPi / 2)) bounds.high = amplitude;
            if (holds(low, high, 1.5 * kPi)) bounds.low = -amplitude;
            return bounds;
        case WaveSquare:
            return holds(low, high, kPi) || high >= kTwoPi ? full : bounds;
        case WaveTriangle:
            if (holds(low, high, kPi)) bounds.high = amplitude;
            if (high >= kTwoPi) bounds.low = -amplitude;
            return bounds;
        default:  // the ramps jump at 2 pi
            return high >= kTwoPi ? full : bounds;
    }
}

// Bounds of a stored table, in volts, for reduced phases from `start` (in
// [0, 4 pi)) over `span`: the entries they index, one more on either side
// for the single-precision rounding of the index.
SampleBounds storedBounds(int32_t waveType, double start, double span) {
    constexpr int32_t kLast = kStoredWaveformLength - 1;
    const auto entryAt = [](double phase) {
        return static_cast<int64_t>(std::floor(phase / kFourPiSingle * kStoredWaveformLength));
    };
    StoredExtremes extremes{};
    if (span >= kFourPi) {
        extremes = storedWaveformExtremes(waveType, 0, kLast);
    } else {
        const int64_t first = std::max<int64_t>(entryAt(start) - 1, 0);
        const int64_t last = entryAt(start + span) + 1;
        // Past the table's end the phase wraps to its start (an index of the
        // table's length itself reads entry 0).
        if (last > kLast) {
            const StoredExtremes tail =
                storedWaveformExtremes(waveType, static_cast<int32_t>(std::min<int64_t>(first, kLast)), kLast);
            const int64_t wrapped = std::min<int64_t>(std::max<int64_t>(last - kStoredWaveformLength, 0), kLast);
            const StoredExtremes head = storedWaveformExtremes(waveType, 0, static_cast<int32_t>(wrapped));
            extremes = {std::min(tail.lowest, head.lowest), std::max(tail.highest, head.highest)};
        } else {
            extremes = storedWaveformExtremes(waveType, static_cast<int32_t>(first), static_cast<int32_t>(last));
        }
    }
    return SampleBounds{extremes.lowest / 1000.0, extremes.highest / 1000.0};
}

}  // namespace

SampleRange sampleRange(const Waveform& wave) {
    const double amplitude = wave.amplitude;
    double low = 0.0;
    double high = 0.0;
    if (wave.on && wave.recording != nullptr) {
        const double offset = wave.dcCoupled ? 0.0 : wave.offset;
        low = static_cast<double>(wave.recordingLowest) - offset;
        high = static_cast<double>(wave.recordingHighest) - offset;
    } else if (wave.on && isStoredWave(wave.waveType)) {
        const StoredExtremes extremes = storedWaveformExtremes(wave.waveType, 0, kStoredWaveformLength - 1);
        const double offset = wave.dcCoupled ? 0.0 : wave.offset;
        low = extremes.lowest / 1000.0 - offset;
        high = extremes.highest / 1000.0 - offset;
    } else if (wave.on && isComputedWave(wave.waveType)) {
        // A reduced phase lies in [0, 2 pi] once rounded: the computed waves
        // are monotonic between these phases, and the sine's float lies in
        // [-1, 1].
        const float belowPi = std::nextafter(static_cast<float>(kPi), 0.0f);
        const float pieceEnds[] = {0.0f, belowPi, static_cast<float>(kPi), static_cast<float>(kTwoPi)};
        low = -amplitude;
        high = amplitude;
        if (wave.waveType != WaveSine && wave.waveType != WaveSquare) {
            for (const float phase : pieceEnds) {
                low = std::min(low, computedValue(wave.waveType, phase, amplitude));
                high = std::max(high, computedValue(wave.waveType, phase, amplitude));
            }
        }
        if (wave.dcCoupled) {
            low += wave.offset;
            high += wave.offset;
        }
    }
    return SampleRange{withNoise(low, wave.amplitude, 0), withNoise(high, wave.amplitude, kRandomMax)};
}

float recordingMean(const float* volts, int32_t count) {
    if (count <= 0) return 0.0f;
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) sum += volts[i];
    return static_cast<float>(sum / count);
}

bool sampleBounds(const Waveform& wave, double phaseLow, double phaseHigh, SampleBounds* bounds) {
    const double amplitude = wave.amplitude;
    const double noise = amplitude * kNoiseFraction;
    double low = 0.0;
    double high = 0.0;
    if (wave.on && wave.recording != nullptr) {
        // Any phase may index any entry.
        const double offset = wave.dcCoupled ? 0.0 : -static_cast<double>(wave.offset);
        low = wave.recordingLowest + offset;
        high = wave.recordingHighest + offset;
    } else if (wave.on && isKnownWave(wave.waveType)) {
        // Far from zero the double phase itself is coarse: widen by its precision.
        const double margin = kPhaseMargin + 8 * std::numeric_limits<double>::epsilon() * std::fabs(phaseHigh);
        const double span = phaseHigh - phaseLow + 2 * margin;
        const double period = isStoredWave(wave.waveType) ? kFourPi : kTwoPi;
        double start = std::fmod(phaseLow - margin, period);
        if (start < 0.0) start += period;
        SampleBounds value{};
        double offset = 0.0;
        if (isStoredWave(wave.waveType)) {
            value = storedBounds(wave.waveType, start, span);
            if (!wave.dcCoupled) offset = -wave.offset;
        } else {
            value = span < kTwoPi ? computedBounds(wave.waveType, start, start + span, amplitude)
                                  : SampleBounds{-amplitude, amplitude};
            if (wave.dcCoupled) offset = wave.offset;
        }
        low = value.low + offset;
        high = value.high + offset;
    }
    const double margin = kValueMargin * (1.0 + amplitude + std::fabs(wave.offset) + std::fabs(low) + std::fabs(high));
    *bounds = SampleBounds{low - margin, high + noise + margin};
    return true;
}

}  // namespace emulon
