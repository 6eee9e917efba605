/*
 * Keeps one source's settings in atomics and turns them into voltages or converter counts. The
 * setters store a computed or stored wave, a recording or a timed recording; waveform() gathers
 * the current settings into one value, blockPhase() turns a start time into a phase, and the fill
 * functions hand both to the block synthesis. A timed recording bypasses that path and is asked
 * for its samples by time. arm() starts a worker thread on first use, whose run() lets the search
 * read the same settings through a callback.
 */
#include "signal/signal_generator.h"

#include <algorithm>
#include <cmath>

#include "Emulon.h"
#include "platform/tick.h"
#include "signal/block_synthesis.h"
#include "signal/data/stored_waveforms.h"
#include "signal/random/random.h"
#include "signal/waveform.h"
#include "trace/refusal.h"

namespace emulon {

SignalGenerator::SignalGenerator() { seedRandom(platform::tickCount()); }

// The worker is joined before the members go, since run() reads them through this object.
SignalGenerator::~SignalGenerator() { releaseWorker(); }

int16_t SignalGenerator::setSignal(float frequency, float amplitude, float offset, int32_t waveType) {
    if (!on()) {
        // Switched off: a search sees the noise alone from now on.
        search_.searchAgain();
        return 1;
    }
    // Checked before the first store, so refused values leave the current signal as it was.
    if (!signalAllowed(frequency, amplitude, offset)) {
        return refuseWith([&] { return signalRefusal(frequency, amplitude, offset); });
    }
    replaying_.store(false, std::memory_order_relaxed);
    timedReplaying_.store(false, std::memory_order_relaxed);
    frequency_.store(frequency, std::memory_order_relaxed);
    waveType_.store(waveType, std::memory_order_relaxed);
    amplitude_.store(amplitude, std::memory_order_relaxed);
    // A stored wave ignores the caller's offset and takes its table's mean, from millivolts to
    // volts: a mean of 250 becomes 0.25.
    if (isStoredWave(waveType)) {
        offset = static_cast<float>(tableMean(storedWaveform(waveType), kStoredWaveformLength) / 1000.0);
    }
    offset_.store(offset, std::memory_order_relaxed);
    search_.searchAgain();
    return 1;
}

void SignalGenerator::setRecording(std::shared_ptr<const std::vector<float>> volts) {
    recording_ = std::move(volts);
    // A null or empty recording ends the replay and leaves the offset and extremes alone;
    // minmax_element on an empty range would give nothing to dereference.
    const bool replaying = recording_ != nullptr && !recording_->empty();
    if (replaying) {
        offset_.store(recordingMean(recording_->data(), recordingLength()), std::memory_order_relaxed);
        const auto [lowest, highest] = std::minmax_element(recording_->begin(), recording_->end());
        recordingLowest_ = *lowest;
        recordingHighest_ = *highest;
    }
    replaying_.store(replaying, std::memory_order_relaxed);
}

void SignalGenerator::setTimedRecording(std::shared_ptr<const TimedSource> source) {
    timed_ = std::move(source);
    timedReplaying_.store(timed_ != nullptr, std::memory_order_relaxed);
}

// The recording is passed as a bare pointer into recording_, so the result is valid only while
// that vector is held.
Waveform SignalGenerator::waveform() const {
    Waveform wave{on(), waveType(), amplitude(), offset(), dcCoupled(), nullptr, 0};
    if (replaying()) {
        wave.recording = recording_->data();
        wave.recordingLength = recordingLength();
        wave.recordingLowest = recordingLowest_;
        wave.recordingHighest = recordingHighest_;
    }
    return wave;
}

// Dereferences recording_, so it must be set before this is called.
int32_t SignalGenerator::recordingLength() const { return static_cast<int32_t>(recording_->size()); }

float SignalGenerator::sampleAt(double startPhase, double phaseStep, int32_t index) const {
    return synthesiseSample(waveform(), startPhase, phaseStep, index);
}

// At 1 kHz and 1 MS/s omega is about 6283.19, so the step is 0.00628 rad and a start time of
// 0.00025 s gives pi/2. fmod keeps the sign: a negative time gives a negative phase.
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
    // The timed recording takes precedence over the other waves, and gets neither the noise key
    // nor the position.
    if (replayingTimed()) return timed_->fill(startTime, sampleRate, count, dcCoupled(), out);
    // One snapshot per buffer: a read sees one consistent waveform.
    const Waveform wave = waveform();
    const BlockPhase phase = blockPhase(startTime, sampleRate);
    synthesiseBlock(wave, phase.start, phase.step, count, noise, firstPosition, out);
}

// Draws a key for this call and counts positions from 0; to continue an earlier block's noise, use
// the overload that takes both.
void SignalGenerator::fill(double startTime, float sampleRate, int32_t count, float* out) const {
    fill(startTime, sampleRate, count, drawNoiseKey(), 0, out);
}

// As fill(), but in converter counts; the result tells whether a sample clipped, which is never so
// while switched off.
bool SignalGenerator::fillCounts(double startTime, float sampleRate, int32_t count, NoiseKey noise,
                                 uint64_t firstPosition, const CountScale& scale, int16_t* out) const {
    if (!on()) {
        for (int32_t i = 0; i < count; ++i) out[i] = 0;
        return false;
    }
    if (replayingTimed()) return timed_->fillCounts(startTime, sampleRate, count, dcCoupled(), scale, out);
    const Waveform wave = waveform();
    const BlockPhase phase = blockPhase(startTime, sampleRate);
    return synthesiseCounts(wave, phase.start, phase.step, count, noise, firstPosition, scale, out);
}

int32_t SignalGenerator::setTrigger(bool isTriggerSource, int32_t autoTriggerMs, bool rising, int16_t triggerDelay) {
    search_.setTrigger(isTriggerSource, autoTriggerMs, rising, triggerDelay);
    return 1;
}

void SignalGenerator::arm(uint32_t armTick, float sampleRate, int32_t sampleCount, float thresholdVolts,
                          float hysteresisVolts, bool interpolateTrigger, std::optional<uint64_t> searchSeed) {
    if (worker_ == nullptr) {
        // Before anything is stored, so that a thread that cannot be created
        // leaves the source as it was.
        search_.prepareWorker();
        auto worker = std::make_unique<WorkerThread>(this);
        worker->start();
        // Kept only once started: if start() throws, worker_ stays null and the next arm() tries
        // again.
        worker_ = std::move(worker);
    }
    search_.arm(armTick, sampleRate, sampleCount, thresholdVolts, hysteresisVolts, interpolateTrigger, searchSeed);
}

// True when no worker remains, so that a later arm() creates a new one; false when it had to be
// kept.
bool SignalGenerator::releaseWorker() noexcept {
    if (worker_ == nullptr) return true;
    // In a forked child the worker's events may be held by a thread that is
    // not there: they are left alone, with this source.
    if (!worker_->startedInThisProcess()) return false;
    // An exception leaving a noexcept function would end the process, so a failed stop or join is
    // reported as false.
    try {
        if (worker_->isRunning()) worker_->stop();
        // Also joins a thread whose run() has already returned.
        worker_->join(WorkerThread::kWaitForever);
    } catch (...) {
        return false;
    }
    worker_.reset();
    return true;
}

int32_t SignalGenerator::run() {
    // Each call of the callback reads the settings afresh; the timed source is lent as a bare
    // pointer that timed_ must keep alive.
    return search_.run([this] {
        return SignalSnapshot{waveform(), frequency(), replayingTimed() ? timed_.get() : nullptr};
    });
}

void SignalGenerator::stop() { search_.stop(); }

}  // namespace emulon
