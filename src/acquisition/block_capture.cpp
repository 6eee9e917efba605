#include "acquisition/block_capture.h"

#include <cstdint>
#include <optional>

#include "Emulon.h"
#include "numeric/tick_arithmetic.h"
#include "trace/refusal.h"

namespace emulon {

namespace {
constexpr int64_t kNanosecondsPerMs = 1000000;
constexpr int64_t kReadyMarginMs = 7;
}  // namespace

void BlockCapture::start(int16_t timebaseArmed, int16_t oversampleArmed, uint32_t now, int64_t durationNs,
                         int32_t etsCycles) {
    timebase = timebaseArmed;
    oversample = oversampleArmed;
    int64_t waitMs = durationNs / kNanosecondsPerMs + kReadyMarginMs;
    if (etsCycles != 0) waitMs *= etsCycles;
    readyTick = now + static_cast<uint32_t>(waitMs);
    // 0 means "stopped, ready at once"; a capture that ends on tick 0 waits one more.
    if (readyTick == 0) readyTick = 1;
}

bool BlockCapture::durationPassed(uint32_t now) const { return stopped() || !tickIsBefore(now, readyTick); }

bool BlockCapture::autoTriggerExpired(uint32_t now, int32_t autoTriggerMs) const {
    return stopped() || tickIsBefore(readyTick + static_cast<uint32_t>(autoTriggerMs), now);
}

int16_t BlockAcquisition::run(int32_t sampleCount, int16_t timebase, int16_t oversample, int32_t* captureTime) {
    float interval = 0.0f;
    if (unit_.timebase(timebase, sampleCount, oversample, &interval, nullptr) == 0) return 0;

    // The caller's oversampling factor, so 0 gives a duration of 0.
    const auto duration = static_cast<int64_t>((static_cast<double>(interval) + 0.5) * sampleCount * oversample);
    const uint32_t now = unit_.clock().now();

    const DeviceDescriptor& model = unit_.model();
    const CaptureSettings settings = unit_.captureSettings();
    const auto hysteresisCounts = static_cast<int16_t>(model.hysteresis * unit_.adcStep());
    const float thresholdVolts = unit_.countsToVolts(settings.triggerSource, settings.threshold);
    const float hysteresisVolts = unit_.countsToVolts(settings.triggerSource, hysteresisCounts);
    // The interval already carries the ETS division: the rate needs no second factor.
    const auto sampleRate = static_cast<float>(1e9 / interval);
    // A seeded capture searches the signal of its run, with draws of its own.
    SeededRuns* seeded = unit_.seededRuns();
    uint32_t armTick = now;
    std::optional<uint64_t> searchSeed;
    if (seeded != nullptr) {
        const uint64_t run = seeded->next();
        armTick = SeededRuns::armTickOf(run);
        searchSeed = seededKey(seeded->seed, unit_.triggerSourceIndex(), run, SeededPurpose::TriggerSearch);
    }
    try {
        unit_.source(unit_.triggerSourceIndex())
            .arm(armTick, sampleRate, sampleCount, thresholdVolts, hysteresisVolts, model.interpolateTrigger != 0,
                 searchSeed);
    } catch (...) {
        // No worker thread: nothing but streaming has changed.
        return refuse("the trigger search thread could not be started");
    }

    if (seeded != nullptr) seeded->blockRun = ++seeded->started;
    if (captureTime != nullptr) *captureTime = static_cast<int32_t>(static_cast<uint32_t>(duration));
    capture_.start(timebase, oversample, now, duration, settings.etsCycles);
    return 1;
}

BlockAcquisition::Readiness BlockAcquisition::ready() {
    const uint32_t now = unit_.clock().now();
    if (!capture_.durationPassed(now)) {
        notYet("the capture is not complete yet");
        return Readiness::NotYet;
    }
    const CaptureSettings settings = unit_.captureSettings();
    if (!settings.triggered) {
        // Channel 0's source records the start of an untriggered block: wait
        // until its pass has published it (or the request was withdrawn).
        const SignalGenerator& source = unit_.source(0);
        if (capture_.stopped() || source.triggered() || !source.armed()) return Readiness::Complete;
        notYet("the capture's start is not yet known");
        return Readiness::NotYet;
    }
    if (unit_.source(unit_.triggerSourceIndex()).checkTriggered()) return Readiness::Complete;
    if (settings.autoTriggerMs == 0) {
        notYet("the trigger has not fired (no auto-trigger time)");
        return Readiness::NotYet;
    }
    if (!capture_.autoTriggerExpired(now, settings.autoTriggerMs)) {
        notYet("the trigger has not fired and the auto-trigger time has not run out");
        return Readiness::NotYet;
    }
    return Readiness::AutoTriggered;
}

void BlockAcquisition::stop() {
    capture_.stop();
    if (unit_.captureSettings().triggered) unit_.source(unit_.triggerSourceIndex()).disarm();
}

}  // namespace emulon
