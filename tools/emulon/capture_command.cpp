/*
 * Carries out one block capture from opening the unit to handing over the data. The inputs and the
 * trigger are set first, since the choice of timebase depends on the enabled channels; then the
 * block is started, polled until it is ready, read into the recording and delivered with its
 * metadata. Failures found here leave as a CommandError whose exit code tells an interrupt, a
 * fault, a bad argument and a missing trigger apart.
 */
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "Emulon.h"
#include "block_run.h"
#include "command_error.h"
#include "commands.h"
#include "configuration.h"
#include "delivery.h"
#include "driver_trace.h"
#include "injected_fault.h"
#include "interrupt.h"
#include "metadata.h"
#include "number_text.h"
#include "progress.h"
#include "scenario/fault_reasons.h"
#include "unit.h"

namespace emulon::cli {

namespace {

// Why a trigger may never fire: the signal must first pass the level by the
// hysteresis, against the direction, before a crossing counts.
std::string neverTriggered(const Unit& unit, const TriggerSetting& trigger, double fullScale) {
    // Turns counts into volts on the trigger's range. With a maxAdc of 32767, 256 counts on a 2 V
    // range are 256 / 32768 * 2 = 0.015625 V, so a rising trigger at 0.2 V first needs the signal
    // below 0.184375 V.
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

// Polls until the driver reports the block ready, or throws after stopping the unit. The limit is
// the capture's own length plus the time-out: a 2 s capture with 5 s allowed may take 7 s.
// triggerFullScale serves only the message for a trigger that never came.
void waitUntilReady(const Unit& unit, const Settings& settings, double captureSeconds, double triggerFullScale) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto limit = std::chrono::duration<double>(captureSeconds + settings.timeoutSeconds);
    Progress progress("capturing", captureSeconds, settings.quiet);
    // The latest fault that held the capture back: a late one passes, and is
    // named should the time-out come first.
    std::optional<std::string> fault;
    while (EmulonReady(unit.handle()) == 0) {
        if (interruptRequested()) {
            EmulonStop(unit.handle());
            // The output file is touched only by deliver(), after this wait, so an existing file
            // is still whole.
            throw CommandError(kExitInterrupted,
                               "interrupted: capture abandoned; " + (settings.output.empty() || settings.output == "-"
                                                                         ? std::string("nothing written")
                                                                         : settings.output + " left as it was"));
        }
        // A zero from EmulonReady can mean "not yet" or a fault, so the reason is asked for on
        // every poll that finds no data.
        if (auto reason = injectedFault("EmulonReady")) {
            fault = std::move(reason);
            // An unplug or a capture that never completes lasts: waiting longer changes nothing.
            if (!scenario::isPassingFault(*fault)) {
                EmulonStop(unit.handle());
                throw CommandError(kExitFailure, "EmulonReady refused the capture: " + *fault);
            }
        }
        const std::chrono::duration<double> waited = Clock::now() - start;
        if (waited > limit) {
            EmulonStop(unit.handle());
            // A fault seen earlier takes precedence over the missing trigger and ends with the
            // general failure code, so kExitTriggerTimeout means that no fault was noticed.
            if (fault) throw CommandError(kExitFailure, "EmulonReady refused the capture: " + *fault);
            std::string what =
                "no trigger within " + output::secondsText(settings.timeoutSeconds) + " after the capture's end";
            if (settings.trigger) what += ": " + neverTriggered(unit, *settings.trigger, triggerFullScale);
            throw CommandError(kExitTriggerTimeout, what);
        }
        progress.update(waited.count());
        keepDriverTraceShort();
        // The pause spares the processor, yet an interrupt is still noticed within about a
        // millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    progress.finish();
}

}  // namespace

void runCapture(const Settings& settings) {
    // Declared before the unit, so it is destroyed after it and the watch still stands while the
    // unit is torn down.
    const InterruptWatch interrupts;
    Unit unit(settings.model, settings.scenarioFile, settings.seed);
    auto channels = configureInputs(unit, settings);
    output::Recording recording;
    recording.model = unit.model();
    // One more than the largest count: with 32767 the divisor is 32768, the same scale
    // neverTriggered uses for the hysteresis.
    recording.countsPerFullScale = unit.maxAdc() + 1.0;
    if (settings.trigger) recording.trigger = configureTrigger(unit, *settings.trigger, channels);
    recording.traces = tracesOf(channels);
    // Checked before the block starts, as a timebase for no channels would make no sense.
    if (recording.traces.empty()) throw CommandError(kExitBadArguments, "capture: no channel is enabled");

    const Timebase timebase = chooseTimebase(unit, settings, channels, static_cast<int>(recording.traces.size()));
    startBlock(unit, settings, timebase);
    const double captureSeconds = timebase.captureSeconds(settings.samples);
    // Assumes the external input, then takes the range of the trigger's channel if the source is
    // one. Without a trigger the value goes unused.
    double triggerFullScale = rangeVolts(EMULON_EXTERNAL_TRIGGER_RANGE);
    if (settings.trigger && !settings.trigger->source.external)
        for (const auto& channel : channels)
            if (channel.channel == settings.trigger->source.channel) triggerFullScale = rangeVolts(channel.range);
    waitUntilReady(unit, settings, captureSeconds, triggerFullScale);

    const int16_t overflow = readBlock(unit, settings, timebase, recording);

    nlohmann::json metadata = describeRun(settings, unit, channels, recording, overflow);
    metadata["capture"] = blockJson(settings, timebase);
    // The last step, so an error in the capture or the reading leaves before there is any output.
    deliver(settings, recording, metadata);
}

}  // namespace emulon::cli
