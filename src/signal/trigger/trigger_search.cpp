/*
 * Turns a capture request into a block start time by walking noisy samples until the signal has
 * crossed both the band level and the threshold. Both searches share runPass, which builds the
 * PassFrame, hands it to one of two walks and converts the returned sample index back to seconds.
 * Workers fetch their search through an atomic pointer, so a test can swap it from another thread.
 */
#include "signal/trigger/trigger_search.h"

#include <cmath>

#include "signal/trigger/trigger_pass.h"

namespace emulon {

namespace {
constexpr double kSearchWindow = 3.0 * kTwoPi;  // three periods

// One flag of the crossing rules: cleared when both samples lie on the start
// side of the level, set on a strict crossing, kept otherwise.
void updateCrossing(bool& flag, bool rising, float a, float b, float level) {
    // Both comparisons are strict, so rising samples 0.5, 1.0, 1.5 at level 1.0 leave the flag as
    // it was: neither pair starts below and ends above.
    if (rising) {
        if (a < level && b < level) flag = false;
        if (a < level && level < b) flag = true;
    } else {
        if (a > level && b > level) flag = false;
        if (a > level && level > b) flag = true;
    }
}

// The last search sample j whose advance j x step stays within the window.
int64_t lastIndexWithin(double step, double window) {
    const double count = std::floor(window / step);
    // The negated test also catches the infinity or NaN of a zero step, which must not reach the
    // integer cast.
    if (!(count < 1e18)) return int64_t{1} << 60;  // a step this small never ends the window
    // The division may round across a whole number, so the loops settle the index by the product
    // itself.
    auto last = static_cast<int64_t>(count);
    while (static_cast<double>(last + 1) * step <= window) ++last;
    while (last > 0 && static_cast<double>(last) * step > window) --last;
    return last;
}

using Walk = PassEnd (*)(const PassFrame&, SearchRandom&, const std::atomic<bool>&);

TriggerOutcome runPass(const SignalSnapshot& signal, const TriggerRequest& request, SearchRandom& random,
                       const std::atomic<bool>& wanted, Walk walk) {
    // A draw of 32767 adds one millisecond to the armed tick.
    const double t0 = random.draw() / 32767000.0 + request.armTick / 1000.0;
    if (!request.isTriggerSource) return {t0, true};

    const double omega = static_cast<double>(signal.frequency) * kTwoPi;
    const double sampleRate = request.sampleRate;
    const double step = omega / sampleRate;
    const float threshold = request.thresholdVolts;
    const float hysteresis = request.hysteresisVolts;
    // The band level lies on the start side: threshold 1.0 with hysteresis 0.2 gives 0.8 rising,
    // 1.2 falling.
    const float bandLevel = request.rising ? threshold - hysteresis : threshold + hysteresis;
    PassFrame frame{signal.wave,
                    t0 * omega,
                    step,
                    static_cast<int32_t>(-request.triggerDelay / 100.0 * request.sampleCount),
                    {bandLevel, threshold},
                    request.rising,
                    // Without a frequency the phase never moves: look at one block's worth.
                    omega == 0.0 ? int64_t{request.sampleCount} - 1 : lastIndexWithin(step, kSearchWindow)};
    const PassEnd end = walk(frame, random, wanted);

    double start = omega != 0.0 ? frame.phaseOf(end.index) / omega : t0 + static_cast<double>(end.index) / sampleRate;
    // With before 0.8, at 1.2 and threshold 1.0 this adds half a sample period; equal samples
    // would divide by zero.
    if (end.found && request.interpolateTrigger && end.before != end.at) {
        start += (1.0 / sampleRate) * (static_cast<double>(threshold) - end.before) /
                 (static_cast<double>(end.at) - end.before);
    }
    if (request.autoTriggerMs != 0) {
        const double cap = t0 + request.autoTriggerMs / 1000.0;
        // Negated so that a NaN start also takes the cap.
        if (!(start < cap)) start = cap;
    }
    if (!std::isfinite(start)) start = t0;
    return {start, end.found};
}

}  // namespace

PassEnd walkSampleBySample(const PassFrame& frame, SearchRandom& random, const std::atomic<bool>& wanted) {
    float a = frame.sample(0, random.draw());
    bool band = false;
    bool level = false;
    for (int64_t j = 1;; ++j) {
        if (j > frame.last) return {frame.last + 1, false, a, a};
        const float b = frame.sample(j, random.draw());
        updateCrossing(band, frame.rising, a, b, frame.levels[0]);
        updateCrossing(level, frame.rising, a, b, frame.levels[1]);
        // The two flags may have been set by different pairs.
        if (band && level) return {j, true, a, b};
        a = b;
        // Checked after the pair, so a trigger found on it still counts.
        if (!wanted.load(std::memory_order_relaxed)) return {j, false, a, a};
    }
}

TriggerOutcome searchTrigger(const SignalSnapshot& signal, const TriggerRequest& request, SearchRandom& random,
                             const std::atomic<bool>& wanted) {
    return runPass(signal, request, random, wanted, walkByEvents);
}

TriggerOutcome searchTriggerSampleBySample(const SignalSnapshot& signal, const TriggerRequest& request,
                                           SearchRandom& random, const std::atomic<bool>& wanted) {
    return runPass(signal, request, random, wanted, walkSampleBySample);
}

namespace {
std::atomic<TriggerSearch> gWorkerSearch{searchTrigger};
}  // namespace

void setTriggerSearchForTesting(TriggerSearch search) {
    gWorkerSearch.store(search != nullptr ? search : searchTrigger);
}

TriggerSearch workerTriggerSearch() { return gWorkerSearch.load(); }

}  // namespace emulon
