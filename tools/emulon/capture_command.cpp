#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "Emulon.h"
#include "command_error.h"
#include "commands.h"
#include "configuration.h"
#include "delivery.h"
#include "driver_trace.h"
#include "interrupt.h"
#include "metadata.h"
#include "number_text.h"
#include "progress.h"
#include "time_unit.h"
#include "unit.h"

namespace emulon::cli {

namespace {

constexpr double kPeriodsShown = 3.0;

struct Timebase {
    int16_t timebase = 0;
    float intervalNs = 0.0f;
    int16_t timeUnits = EMULON_TIME_NS;
};

bool accepts(const Unit& unit, int16_t timebase, const Settings& settings, Timebase& result) {
    result.timebase = timebase;
    return EmulonGetTimebase(unit.handle(), timebase, settings.samples, &result.intervalNs, &result.timeUnits,
                             settings.oversample, nullptr) != 0;
}

// Why the driver refuses a timebase request, with what the model allows.
[[noreturn]] void refuse(const std::string& message) { throw CommandError(kExitRefused, message); }

[[noreturn]] void refuseTimebase(const Unit& unit, const Settings& settings, int16_t timebase, int channels) {
    const int16_t count = unit.timebaseCount();
    if (timebase >= count)
        refuse("timebase " + std::to_string(timebase) + " refused: " + unit.model() + " has timebases 0 to " +
               std::to_string(count - 1));
    const int32_t maxOversample = unit.maxOversample();
    if (settings.oversample > maxOversample)
        refuse("oversampling " + std::to_string(settings.oversample) + " refused: " + unit.model() + " allows 0 to " +
               std::to_string(maxOversample));
    int32_t fit = 0;
    const std::string with = " with " + std::to_string(channels) + " channel" + (channels == 1 ? "" : "s");
    if (EmulonGetTimebase(unit.handle(), timebase, 1, nullptr, nullptr, settings.oversample, &fit) == 0) {
        int16_t fastest = timebase;
        while (fastest < count && EmulonGetTimebase(unit.handle(), fastest, 1, nullptr, nullptr, 1, nullptr) == 0)
            ++fastest;
        refuse("timebase " + std::to_string(timebase) + " refused" + with + " enabled: the fastest " + unit.model() +
               " allows for them is " + std::to_string(fastest));
    }
    // The driver rounds its count to the nearest; the largest accepted may be one less.
    while (fit > 1 &&
           EmulonGetTimebase(unit.handle(), timebase, fit, nullptr, nullptr, settings.oversample, nullptr) == 0)
        --fit;
    refuse(std::to_string(settings.samples) + " samples refused at timebase " + std::to_string(timebase) + with +
           " and oversampling " + std::to_string(settings.oversample) + ": " + unit.model() + " holds at most " +
           std::to_string(fit));
}

// The lowest frequency above 0 of the signals on enabled channels; 0 when none is set.
double slowestShownFrequency(const Settings& settings, const std::vector<ConfiguredChannel>& channels) {
    double slowest = 0.0;
    for (const auto& signal : settings.signals) {
        if (!signal.on || signal.input.external || signal.frequency <= 0.0) continue;
        const bool shown = std::any_of(channels.begin(), channels.end(), [&](const ConfiguredChannel& c) {
            return c.enabled && c.channel == signal.input.channel;
        });
        if (shown && (slowest == 0.0 || signal.frequency < slowest)) slowest = signal.frequency;
    }
    return slowest;
}

// Without --timebase: the fastest accepted that shows kPeriodsShown periods of
// the slowest signal, else the slowest accepted; the fastest with no signal.
Timebase chooseTimebase(const Unit& unit, const Settings& settings, const std::vector<ConfiguredChannel>& channels,
                        int enabled) {
    Timebase result;
    if (settings.timebase) {
        if (!accepts(unit, *settings.timebase, settings, result))
            refuseTimebase(unit, settings, *settings.timebase, enabled);
        return result;
    }
    const double slowest = slowestShownFrequency(settings, channels);
    const int16_t count = unit.timebaseCount();
    std::optional<Timebase> accepted;
    for (int16_t timebase = 0; timebase < count; ++timebase) {
        if (!accepts(unit, timebase, settings, result)) continue;
        if (slowest == 0.0 || settings.samples * (result.intervalNs * 1e-9) * slowest >= kPeriodsShown) return result;
        accepted = result;
    }
    if (accepted) return *accepted;
    refuseTimebase(unit, settings, static_cast<int16_t>(count - 1), enabled);
}

// Why a trigger may never fire: the signal must first pass the level by the
// hysteresis, against the direction, before a crossing counts.
std::string neverTriggered(const Unit& unit, const TriggerSetting& trigger, double fullScale) {
    const double hysteresis = unit.hysteresisCounts() / (unit.maxAdc() + 1.0) * fullScale;
    const std::string level = output::voltsText(trigger.levelVolts);
    std::string what = trigger.source.name() + " never went " + (trigger.rising ? "up" : "down") + " through " + level;
    if (hysteresis > 0.0)
        what += " after " + std::string(trigger.rising ? "falling below " : "rising above ") +
                output::voltsText(trigger.levelVolts + (trigger.rising ? -hysteresis : hysteresis)) +
                " (the hysteresis of " + unit.model() + " is " + std::to_string(unit.hysteresisSteps()) +
                " converter steps, " + output::voltsText(hysteresis) + " on the +/-" + output::voltsText(fullScale) +
                " range: the signal must swing past the level by that much first)";
    return what + "; check its signal and level, add :auto=100ms, or raise --timeout";
}

void waitUntilReady(const Unit& unit, const Settings& settings, double captureSeconds, double triggerFullScale) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto limit = std::chrono::duration<double>(captureSeconds + settings.timeoutSeconds);
    Progress progress("capturing", captureSeconds, settings.quiet);
    while (EmulonReady(unit.handle()) == 0) {
        if (interruptRequested()) {
            EmulonStop(unit.handle());
            throw CommandError(kExitInterrupted,
                               "interrupted: capture abandoned; " + (settings.output.empty() || settings.output == "-"
                                                                         ? std::string("nothing written")
                                                                         : settings.output + " left as it was"));
        }
        const std::chrono::duration<double> waited = Clock::now() - start;
        if (waited > limit) {
            // A scenario's fault (an unplug, a capture that never completes) says so itself.
            if (const auto reason = driverReason("EmulonReady"); reason && reason->rfind("injected fault:", 0) == 0)
                throw CommandError(kExitFailure, "EmulonReady refused the capture: " + *reason);
            EmulonStop(unit.handle());
            std::string what =
                "no trigger within " + output::secondsText(settings.timeoutSeconds) + " after the capture's end";
            if (settings.trigger) what += ": " + neverTriggered(unit, *settings.trigger, triggerFullScale);
            throw CommandError(kExitTriggerTimeout, what);
        }
        progress.update(waited.count());
        keepDriverTraceShort();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    progress.finish();
}

}  // namespace

void runCapture(const Settings& settings) {
    const InterruptWatch interrupts;
    Unit unit(settings.model, settings.scenarioFile);
    auto channels = configureInputs(unit, settings);
    output::Recording recording;
    recording.model = unit.model();
    recording.countsPerFullScale = unit.maxAdc() + 1.0;
    if (settings.trigger) recording.trigger = configureTrigger(unit, *settings.trigger, channels);
    recording.traces = tracesOf(channels);
    if (recording.traces.empty()) throw CommandError(kExitBadArguments, "capture: no channel is enabled");

    const Timebase timebase = chooseTimebase(unit, settings, channels, static_cast<int>(recording.traces.size()));
    if (EmulonRunBlock(unit.handle(), settings.samples, timebase.timebase, settings.oversample, nullptr) == 0)
        throw CommandError(kExitFailure, "EmulonRunBlock refused the capture" + becauseOf("EmulonRunBlock"));
    // The driver's capture time is 32-bit nanoseconds; long captures need the double.
    const double captureSeconds = settings.samples * (timebase.intervalNs * 1e-9);
    double triggerFullScale = rangeVolts(EMULON_EXTERNAL_TRIGGER_RANGE);
    if (settings.trigger && !settings.trigger->source.external)
        for (const auto& channel : channels)
            if (channel.channel == settings.trigger->source.channel) triggerFullScale = rangeVolts(channel.range);
    waitUntilReady(unit, settings, captureSeconds, triggerFullScale);

    // Buffers of the block's length, once; the read fills every value.
    int16_t* buffers[4] = {nullptr, nullptr, nullptr, nullptr};
    for (auto& trace : recording.traces) {
        trace.counts.resize(static_cast<std::size_t>(settings.samples));
        buffers[trace.name - 'A'] = trace.counts.data();
    }
    int16_t overflow = 0;
    const int32_t read =
        EmulonGetValues(unit.handle(), buffers[0], buffers[1], buffers[2], buffers[3], &overflow, settings.samples);
    if (read == 0) throw CommandError(kExitFailure, "EmulonGetValues returned no data" + becauseOf("EmulonGetValues"));
    for (auto& trace : recording.traces) trace.counts.resize(static_cast<std::size_t>(read));
    // The times follow from the interval and the delay alone; the driver's
    // 32-bit times would wrap past 2^31 units.
    recording.timeUnit = timeUnitSymbol(timebase.timeUnits);
    recording.secondsPerTimeUnit = secondsPerTimeUnit(timebase.timeUnits);
    recording.intervalSeconds = timebase.intervalNs * 1e-9;
    output::setBlockTimes(recording, static_cast<std::size_t>(read),
                          recording.intervalSeconds / recording.secondsPerTimeUnit,
                          settings.trigger ? settings.trigger->delayPercent : 0);
    if (!settings.trigger) recording.triggerSample.reset();

    nlohmann::json metadata = describeRun(settings, unit, channels, recording, overflow);
    metadata["capture"] = {{"timebase", timebase.timebase},
                           {"oversample", settings.oversample},
                           {"samples_requested", settings.samples},
                           {"duration_seconds", captureSeconds}};
    deliver(settings, recording, metadata);
}

}  // namespace emulon::cli
