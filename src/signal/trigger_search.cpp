#include <algorithm>
#include <cmath>

#include "signal/random.h"
#include "signal/signal_generator.h"
#include "signal/waveform.h"

namespace emulon {

namespace {
constexpr double kSearchWindow = 3.0 * kTwoPi;  // three periods
// Bounds the wait for a cancelled pass; a pass ends within one sample.
constexpr uint32_t kPassEndTimeoutMs = 1000;

// One flag of the crossing rules: cleared when both samples lie on the start
// side of the level, set on a strict crossing, kept otherwise.
void updateCrossing(bool& flag, bool rising, float a, float b, float level) {
    if (rising) {
        if (a < level && b < level) flag = false;
        if (a < level && level < b) flag = true;
    } else {
        if (a > level && b > level) flag = false;
        if (a > level && level > b) flag = true;
    }
}
// Runs of samples the search may pass over at once.
constexpr int64_t kShortestSkip = 8;
constexpr int64_t kLongestSkip = int64_t{1} << 20;

enum class FlagOutcome { Kept, Cleared, Unknown };

// What a run of samples, all within bounds and following sample a, does to
// one flag when none of its pairs can cross the level; Unknown otherwise.
FlagOutcome outcomeOfRun(bool rising, float a, const SampleBounds& bounds, float level) {
    const bool allBelow = bounds.high < level;
    const bool allAbove = bounds.low > level;
    if (rising) {
        if (allBelow) return FlagOutcome::Cleared;  // every pair after the first lies below
        if (allAbove && !(a < level)) return FlagOutcome::Kept;
    } else {
        if (allAbove) return FlagOutcome::Cleared;
        if (allBelow && !(a > level)) return FlagOutcome::Kept;
    }
    return FlagOutcome::Unknown;
}

// The last search sample j whose advance j x step stays within the window.
int64_t lastIndexWithin(double step, double window) {
    const double count = std::floor(window / step);
    if (!(count < 1e18)) return int64_t{1} << 60;  // a step this small never ends the window
    auto last = static_cast<int64_t>(count);
    while (static_cast<double>(last + 1) * step <= window) ++last;
    while (last > 0 && static_cast<double>(last) * step > window) --last;
    return last;
}

}  // namespace

int32_t SignalGenerator::setTrigger(bool isTriggerSource, int32_t autoTriggerMs, bool rising, int16_t triggerDelay) {
    isTriggerSource_.store(isTriggerSource, std::memory_order_relaxed);
    autoTriggerMs_.store(autoTriggerMs, std::memory_order_relaxed);
    rising_.store(rising, std::memory_order_relaxed);
    triggerDelay_.store(triggerDelay, std::memory_order_relaxed);
    armed_.store(false);
    return 1;
}

void SignalGenerator::arm(uint32_t armTick, float sampleRate, int32_t sampleCount, float thresholdVolts,
                          float hysteresisVolts, bool interpolateTrigger) {
    if (worker_ == nullptr) {
        // Before anything is stored, so that a thread that cannot be created
        // leaves the source as it was.
        keepRunning_.store(true);
        auto worker = std::make_unique<WorkerThread>(this);
        worker->start();
        worker_ = std::move(worker);
    }
    // A request made during a pass gets a complete pass of its own.
    cancelPass();
    armTick_.store(armTick, std::memory_order_relaxed);
    sampleRate_.store(sampleRate, std::memory_order_relaxed);
    sampleCount_.store(sampleCount, std::memory_order_relaxed);
    thresholdVolts_.store(thresholdVolts, std::memory_order_relaxed);
    hysteresisVolts_.store(hysteresisVolts, std::memory_order_relaxed);
    interpolateTrigger_.store(interpolateTrigger, std::memory_order_relaxed);
    // A readiness test must never see the previous capture's result.
    triggered_.store(false, std::memory_order_release);
    armed_.store(true, std::memory_order_release);
    wakeEvent_.set();
}

void SignalGenerator::disarm() {
    armed_.store(false);
    wakeEvent_.reset();
}

bool SignalGenerator::checkTriggered() {
    if (!triggered()) return false;
    disarm();
    return true;
}

void SignalGenerator::cancelPass() {
    armed_.store(false);
    if (worker_ != nullptr) idleEvent_.waitFor(kPassEndTimeoutMs);
}

void SignalGenerator::stop() {
    keepRunning_.store(false);
    wakeEvent_.set();
}

bool SignalGenerator::releaseWorker() noexcept {
    if (worker_ == nullptr) return true;
    try {
        if (worker_->isRunning()) worker_->stop();
        worker_->join(WorkerThread::kWaitForever);
    } catch (...) {
        return false;
    }
    worker_.reset();
    return true;
}

int32_t SignalGenerator::run() {
    // keepRunning was set by arm() before the thread started, so a stop()
    // that reaches the thread before it gets here is not lost.
    for (;;) {
        wakeEvent_.wait();
        wakeEvent_.reset();
        if (!keepRunning_.load()) return 0;
        idleEvent_.reset();
        // A wake-up whose request was withdrawn runs no pass.
        if (armed_.load()) searchPass();
        idleEvent_.set();
    }
}

void SignalGenerator::searchPass() {
    triggered_.store(false, std::memory_order_release);
    const double t0 = nextRandom() / 32767000.0 + armTick_.load(std::memory_order_relaxed) / 1000.0;
    const double omega = static_cast<double>(frequency()) * kTwoPi;
    const double phi0 = t0 * omega;
    const double sampleRate = sampleRate_.load(std::memory_order_relaxed);
    const int32_t autoTriggerMs = this->autoTriggerMs();

    if (!isTriggerSource()) {
        publish(t0, true);
        return;
    }

    const double step = omega / sampleRate;
    const int32_t sampleCount = sampleCount_.load(std::memory_order_relaxed);
    const int32_t k0 = static_cast<int32_t>(-triggerDelay() / 100.0 * sampleCount);
    const float threshold = thresholdVolts_.load(std::memory_order_relaxed);
    const float hysteresis = hysteresisVolts_.load(std::memory_order_relaxed);
    const bool rising = this->rising();
    const float bandLevel = rising ? threshold - hysteresis : threshold + hysteresis;

    // The phase of search sample j is formed from j, not accumulated: far
    // from the tick counter's zero a small step would round away.
    const auto phaseOf = [&](int64_t j) { return phi0 + static_cast<double>(j) * step; };
    // Without a frequency the phase never moves: look at one block's worth.
    const int64_t last = omega == 0.0 ? int64_t{sampleCount} - 1 : lastIndexWithin(step, kSearchWindow);
    float a = sampleAt(phi0, step, k0);
    float b = a;
    bool band = false;
    bool level = false;
    bool found = false;
    int64_t j = 0;
    int64_t run = kShortestSkip;
    for (;;) {
        if (j >= last) {
            j = last + 1;  // the window is exhausted: one step beyond its last sample
            break;
        }
        const int64_t length = std::min(run, last - j);
        if (length >= kShortestSkip) {
            // Where the signal provably stays on one side of both levels, the
            // samples between cannot fire the trigger: only the flags' end
            // state and the last sample matter.
            const Waveform wave{on(), waveType(), amplitude(), offset(), dcCoupled()};
            SampleBounds bounds{};
            const double shift = static_cast<double>(k0) * step;
            if (sampleBounds(wave, phaseOf(j + 1) + shift, phaseOf(j + length) + shift, &bounds)) {
                const FlagOutcome bandAfter = outcomeOfRun(rising, a, bounds, bandLevel);
                const FlagOutcome levelAfter = outcomeOfRun(rising, a, bounds, threshold);
                if (bandAfter != FlagOutcome::Unknown && levelAfter != FlagOutcome::Unknown) {
                    band = band && bandAfter == FlagOutcome::Kept;
                    level = level && levelAfter == FlagOutcome::Kept;
                    j += length;
                    a = sampleAt(phaseOf(j), step, k0);
                    run = std::min(run * 2, kLongestSkip);
                    if (!keepRunning_.load() || !armed_.load()) break;
                    continue;
                }
            }
        }
        if (run > kShortestSkip) {
            run /= 2;
            continue;
        }
        ++j;
        b = sampleAt(phaseOf(j), step, k0);
        updateCrossing(band, rising, a, b, bandLevel);
        updateCrossing(level, rising, a, b, threshold);
        if (band && level) {
            found = true;
            break;
        }
        a = b;
        if (!keepRunning_.load() || !armed_.load()) break;
    }

    double start = omega != 0.0 ? phaseOf(j) / omega : t0 + static_cast<double>(j) / sampleRate;
    if (found && interpolateTrigger_.load(std::memory_order_relaxed) && a != b) {
        start += (1.0 / sampleRate) * (static_cast<double>(threshold) - a) / (static_cast<double>(b) - a);
    }
    if (autoTriggerMs != 0) {
        const double cap = t0 + autoTriggerMs / 1000.0;
        if (!(start < cap)) start = cap;
    }
    if (!std::isfinite(start)) start = t0;
    publish(start, found);
}

void SignalGenerator::publish(double startTime, bool triggered) {
    // startTime is final before triggered says so, and both before the
    // request counts as served.
    startTime_.store(startTime, std::memory_order_release);
    triggered_.store(triggered, std::memory_order_release);
    armed_.store(false);
}

}  // namespace emulon
