// SignalGenerator: the simulated signal of one input, and its trigger search.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/event.h"
#include "signal/count_scale.h"
#include "signal/random/noise.h"
#include "signal/runnable.h"
#include "signal/signal_limits.h"
#include "signal/waveform.h"
#include "signal/worker_thread.h"

namespace emulon {

// The caller's thread writes the settings while the worker thread reads them
// during a search: every shared field is an atomic, read and written relaxed
// on the per-sample path; `armed` and `triggered` order the hand-over.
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

    // --- trigger search -------------------------------------------------
    // Stores the trigger settings and ends a search under way or pending.
    int32_t setTrigger(bool isTriggerSource, int32_t autoTriggerMs, bool rising, int16_t triggerDelay);
    // Requests one search pass for a block; starts the worker at the first call.
    // With a search seed, the pass draws from a generator of that seed
    // instead of the worker thread's.
    void arm(uint32_t armTick, float sampleRate, int32_t sampleCount, float thresholdVolts, float hysteresisVolts,
             bool interpolateTrigger, std::optional<uint64_t> searchSeed = std::nullopt);
    // Ends a pass under way and withdraws one not yet begun.
    void disarm();
    // True (and disarms) once the last pass found its trigger or needed none.
    bool checkTriggered();
    // Seconds on the tick counter's scale of the block's first sample.
    double startTime() const { return startTime_.load(std::memory_order_acquire); }
    bool triggered() const { return triggered_.load(std::memory_order_acquire); }
    bool armed() const { return armed_.load(std::memory_order_acquire); }
    bool hasWorker() const { return worker_ != nullptr; }
    // Stops and joins the worker, if any. False when the join failed: the
    // worker may then still touch this source, which must not be freed.
    bool releaseWorker() noexcept;

    bool isTriggerSource() const { return isTriggerSource_.load(std::memory_order_relaxed); }
    int32_t autoTriggerMs() const { return autoTriggerMs_.load(std::memory_order_relaxed); }
    bool rising() const { return rising_.load(std::memory_order_relaxed); }
    int16_t triggerDelay() const { return triggerDelay_.load(std::memory_order_relaxed); }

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
    // One search pass; publishes startTime, then triggered.
    void searchPass();
    // Clears `armed` and waits until the worker has left any pass under way.
    void cancelPass();
    void searchAgainForNewSignal();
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
    bool locked_ = false;  // the caller's thread only

    std::atomic<bool> isTriggerSource_{false};
    std::atomic<int32_t> autoTriggerMs_{0};
    std::atomic<bool> rising_{false};
    std::atomic<int16_t> triggerDelay_{0};
    std::atomic<uint32_t> armTick_{0};
    std::atomic<float> sampleRate_{0.0f};
    std::atomic<int32_t> sampleCount_{0};
    std::atomic<float> thresholdVolts_{0.0f};
    std::atomic<float> hysteresisVolts_{0.0f};
    std::atomic<bool> interpolateTrigger_{false};
    std::atomic<bool> searchSeeded_{false};
    std::atomic<uint64_t> searchSeed_{0};
    std::atomic<double> startTime_{0.0};
    std::atomic<bool> triggered_{false};
    std::unique_ptr<WorkerThread> worker_;
    std::atomic<bool> armed_{false};
    platform::ManualResetEvent wakeEvent_;
    // Set whenever the worker is outside a pass, so a caller can wait for a
    // pass it cancelled to end.
    platform::ManualResetEvent idleEvent_;
    std::atomic<bool> keepRunning_{false};
    // A capture was armed and neither served by a trigger nor withdrawn
    // since; the caller's thread alone uses it.
    bool captureWaiting_ = false;
};

}  // namespace emulon
