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
    float a = sampleAt(phi0, step, k0);
    float b = a;
    bool band = false;
    bool level = false;
    bool found = false;
    int64_t j = 0;
    for (;;) {
        ++j;
        const double advance = static_cast<double>(j) * step;
        // Without a frequency the phase never moves: look at one block's worth.
        const bool exhausted = omega == 0.0 ? j >= sampleCount : advance > kSearchWindow;
        if (exhausted) break;
        b = sampleAt(phi0 + advance, step, k0);
        updateCrossing(band, rising, a, b, bandLevel);
        updateCrossing(level, rising, a, b, threshold);
        if (band && level) {
            found = true;
            break;
        }
        a = b;
        if (!keepRunning_.load() || !armed_.load()) break;
    }

    double start = omega != 0.0 ? (phi0 + static_cast<double>(j) * step) / omega
                                : t0 + static_cast<double>(j) / sampleRate;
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
