// SignalGenerator: the simulated signal of one input, and its trigger search.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "signal/count_scale.h"
#include "signal/random/noise.h"
#include "signal/runnable.h"
#include "signal/signal_limits.h"
#include "signal/timed/timed_source.h"
#include "signal/trigger/search_loop.h"
#include "signal/waveform.h"
#include "signal/worker_thread.h"

namespace emulon {

// The caller's thread writes the settings while the worker thread reads them
// at the start of each search pass: every field of the signal is an atomic,
// read and written relaxed; the search's request is handed over whole
// (trigger/search_loop.h).
class SignalGenerator : public IRunnable {
public:
    SignalGenerator();
    ~SignalGenerator();
    SignalGenerator(const SignalGenerator&) = delete;
    SignalGenerator& operator=(const SignalGenerator&) = delete;

    // --- waveform -------------------------------------------------------
    void setOn(bool flag) { on_.store(flag, std::memory_order_relaxed); }
    void setDcCoupled(bool flag) { dcCoupled_.store(flag, std::memory_order_relaxed); }
    // Validates and stores a waveform while the source is on; returns 1 or 0.
    // Once it has succeeded, a capture still waiting for its trigger gets one
    // complete pass on the new signal.
    // A waveform stored replaces a recording being replayed.
    int16_t setSignal(float frequency, float amplitude, float offset, int32_t waveType);
    // Replays volts (one period of the frequency set, not scaled by the
    // amplitude, its mean as offset) until a waveform is set. Only before the
    // source is first armed: the worker reads the table without a lock.
    void setRecording(std::shared_ptr<const std::vector<float>> volts);
    // Replays a timed recording (its own rate, looped, no noise) until a
    // waveform is set; the same rule of setting as for setRecording.
    void setTimedRecording(std::shared_ptr<const TimedSource> source);
    // A locked source keeps its signal whatever the application asks.
    void setLocked(bool flag) { locked_ = flag; }
    bool locked() const { return locked_; }
    // The voltage `index` samples after startPhase, with noise.
    float sampleAt(double startPhase, double phaseStep, int32_t index) const;
    // count voltages from startTime (seconds) at sampleRate, sample by
    // sample, with the noise of positions firstPosition.. of the stream
    // `noise`; exact zeros when off. The reference for fillCounts.
    void fill(double startTime, float sampleRate, int32_t count, NoiseKey noise, uint64_t firstPosition,
              float* out) const;
    // As above with a fresh noise stream.
    void fill(double startTime, float sampleRate, int32_t count, float* out) const;
    // The same samples as fill, converted to counts on `scale` in one
    // vectorised pass (block_synthesis.h); zeros when off. True when any
    // sample clipped.
    bool fillCounts(double startTime, float sampleRate, int32_t count, NoiseKey noise, uint64_t firstPosition,
                    const CountScale& scale, int16_t* out) const;

    bool on() const { return on_.load(std::memory_order_relaxed); }
    float frequency() const { return frequency_.load(std::memory_order_relaxed); }
    float amplitude() const { return amplitude_.load(std::memory_order_relaxed); }
    float offset() const { return offset_.load(std::memory_order_relaxed); }
    int32_t waveType() const { return waveType_.load(std::memory_order_relaxed); }
    bool dcCoupled() const { return dcCoupled_.load(std::memory_order_relaxed); }
    bool replaying() const { return replaying_.load(std::memory_order_relaxed); }
    bool replayingTimed() const { return timedReplaying_.load(std::memory_order_relaxed); }

    // --- trigger search (trigger/search_loop.h) ------------------------------
    int32_t setTrigger(bool isTriggerSource, int32_t autoTriggerMs, bool rising, int16_t triggerDelay);
    // Requests one search pass for a block; starts the worker at the first call.
    // With a search seed, the pass draws from a generator of that seed
    // instead of the worker thread's.
    void arm(uint32_t armTick, float sampleRate, int32_t sampleCount, float thresholdVolts, float hysteresisVolts,
             bool interpolateTrigger, std::optional<uint64_t> searchSeed = std::nullopt);
    void disarm() { search_.disarm(); }
    bool checkTriggered() { return search_.checkTriggered(); }
    // Seconds on the tick counter's scale of the block's first sample.
    double startTime() const { return search_.startTime(); }
    bool triggered() const { return search_.triggered(); }
    bool armed() const { return search_.armed(); }
    bool hasWorker() const { return worker_ != nullptr; }
    // Stops and joins the worker, if any. False when the join failed: the
    // worker may then still touch this source, which must not be freed.
    bool releaseWorker() noexcept;

    // The trigger settings as last set, on the caller's thread.
    bool isTriggerSource() const { return search_.trigger().isTriggerSource; }
    int32_t autoTriggerMs() const { return search_.trigger().autoTriggerMs; }
    bool rising() const { return search_.trigger().rising; }
    int16_t triggerDelay() const { return search_.trigger().triggerDelay; }

    // IRunnable, on the worker thread.
    int32_t run() override;
    void stop() override;

private:
    // Phase of the sample at startTime, and from one sample to the next.
    struct BlockPhase {
        double start;
        double step;
    };
    BlockPhase blockPhase(double startTime, float sampleRate) const;
    // The settings that shape the samples, read once.
    Waveform waveform() const;
    int32_t recordingLength() const;

    std::atomic<bool> on_{false};
    std::atomic<float> frequency_{kDefaultFrequency};
    std::atomic<float> amplitude_{kDefaultAmplitude};
    std::atomic<float> offset_{kDefaultOffset};
    std::atomic<int32_t> waveType_{kDefaultWaveType};
    std::atomic<bool> dcCoupled_{false};
    // Set before the first arming and kept until the source is destroyed.
    std::shared_ptr<const std::vector<float>> recording_;
    float recordingLowest_ = 0.0f;
    float recordingHighest_ = 0.0f;
    std::atomic<bool> replaying_{false};
    std::shared_ptr<const TimedSource> timed_;  // as recording_
    std::atomic<bool> timedReplaying_{false};
    bool locked_ = false;  // the caller's thread only

    // Before the worker, which runs it: destroyed after the worker has ended.
    SearchLoop search_;
    std::unique_ptr<WorkerThread> worker_;
};

}  // namespace emulon
