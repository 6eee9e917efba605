#include "signal/signal_generator.h"

#include <cmath>

#include "platform/tick.h"
#include "signal/block_synthesis.h"
#include "signal/random.h"
#include "signal/stored_waveforms.h"
#include "signal/waveform.h"

namespace emulon {

namespace {
constexpr double kMaxFrequency = 1e11;
constexpr double kMaxAmplitude = 100.0;
constexpr double kMaxOffset = 100.0;
}  // namespace

SignalGenerator::SignalGenerator() {
    seedRandom(platform::tickCount());
    idleEvent_.set();
}

SignalGenerator::~SignalGenerator() { releaseWorker(); }

int16_t SignalGenerator::setSignal(float frequency, float amplitude, float offset, int32_t waveType) {
    if (!on()) {
        // Switched off: a search sees the noise alone from now on.
        searchAgainForNewSignal();
        return 1;
    }
    // Single-precision arguments against double bounds; NaN fails every test.
    const bool valid = frequency >= 0.0 && frequency <= kMaxFrequency && amplitude > 0.0 &&
                       amplitude <= kMaxAmplitude && offset >= -kMaxOffset && offset <= kMaxOffset;
    if (!valid) return 0;
    frequency_.store(frequency, std::memory_order_relaxed);
    waveType_.store(waveType, std::memory_order_relaxed);
    amplitude_.store(amplitude, std::memory_order_relaxed);
    if (isStoredWave(waveType)) {
        offset = static_cast<float>(tableMean(storedWaveform(waveType), kStoredWaveformLength) / 1000.0);
    }
    offset_.store(offset, std::memory_order_relaxed);
    searchAgainForNewSignal();
    return 1;
}

float SignalGenerator::sampleAt(double startPhase, double phaseStep, int32_t index) const {
    const Waveform wave{on(), waveType(), amplitude(), offset(), dcCoupled()};
    return synthesiseSample(wave, startPhase, phaseStep, index);
}

SignalGenerator::BlockPhase SignalGenerator::blockPhase(double startTime, float sampleRate) const {
    const double omega = static_cast<double>(frequency()) * kTwoPi;
    // Reduced by 2 pi even for the stored waves: a block starts in the first
    // half of their table.
    return BlockPhase{std::fmod(omega * startTime, kTwoPi), omega / static_cast<double>(sampleRate)};
}

void SignalGenerator::fill(double startTime, float sampleRate, int32_t count, NoiseKey noise, uint64_t firstPosition,
                           float* out) const {
    if (!on()) {
        for (int32_t i = 0; i < count; ++i) out[i] = 0.0f;
        return;
    }
    // One snapshot per buffer: a read sees one consistent waveform.
    const Waveform wave{true, waveType(), amplitude(), offset(), dcCoupled()};
    const BlockPhase phase = blockPhase(startTime, sampleRate);
    synthesiseBlock(wave, phase.start, phase.step, count, noise, firstPosition, out);
}

void SignalGenerator::fill(double startTime, float sampleRate, int32_t count, float* out) const {
    fill(startTime, sampleRate, count, drawNoiseKey(), 0, out);
}

bool SignalGenerator::fillCounts(double startTime, float sampleRate, int32_t count, NoiseKey noise,
                                 uint64_t firstPosition, const CountScale& scale, int16_t* out) const {
    if (!on()) {
        for (int32_t i = 0; i < count; ++i) out[i] = 0;
        return false;
    }
    const Waveform wave{true, waveType(), amplitude(), offset(), dcCoupled()};
    const BlockPhase phase = blockPhase(startTime, sampleRate);
    return synthesiseCounts(wave, phase.start, phase.step, count, noise, firstPosition, scale, out);
}

}  // namespace emulon
