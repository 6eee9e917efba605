/*
 * Runs one block capture from opening the unit to handing over the recording. The inputs and
 * trigger are configured first, then the timebase is chosen and the block started; a polling loop
 * waits for the unit, and the samples are read into the recording prepared earlier. Failures
 * during the wait leave as a CommandError carrying an exit code, before any output file has been
 * opened.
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
#include "trigger_explanation.h"
#include "unit.h"

namespace emulon::cli {

namespace {

// Polls until the unit is ready, and returns normally only then. Readiness is tested before the
// interrupt, the faults and the time limit, so a capture found complete is kept even if the limit
// has just passed. Each way out by exception stops the unit first.
void waitUntilReady(const Unit& unit, const Settings& settings, double captureSeconds, double triggerFullScale) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // The time-out counts from the expected end of the capture: a 2 s capture with the default 5 s
    // gives up after 7 s.
    const auto limit = std::chrono::duration<double>(captureSeconds + settings.timeoutSeconds);
    Progress progress("capturing", captureSeconds, settings.quiet);
    // The latest fault that held the capture back: a late one passes, and is
    // named should the time-out come first.
    std::optional<std::string> fault;
    while (!unit.ready()) {
        if (interruptRequested()) {
            unit.stop();
            throw CommandError(kExitInterrupted,
                               "interrupted: capture abandoned; " + (settings.output.empty() || settings.output == "-"
                                                                         ? std::string("nothing written")
                                                                         : settings.output + " left as it was"));
        }
        if (auto reason = injectedFault("EmulonReady")) {
            fault = std::move(reason);
            // An unplug or a capture that never completes lasts: waiting longer changes nothing.
            if (!scenario::isPassingFault(*fault)) {
                unit.stop();
                throw CommandError(kExitFailure, "EmulonReady refused the capture: " + *fault);
            }
        }
        const std::chrono::duration<double> waited = Clock::now() - start;
        if (waited > limit) {
            unit.stop();
            // A fault seen in any earlier poll takes precedence over the missing trigger, since it
            // may be what held the capture back.
            if (fault) throw CommandError(kExitFailure, "EmulonReady refused the capture: " + *fault);
            std::string what =
                "no trigger within " + output::secondsText(settings.timeoutSeconds) + " after the capture's end";
            // Without trigger settings there is no level or source to explain, so the message ends
            // at the time-out.
            if (settings.trigger)
                what += ": " + whyNeverTriggered(unit, *settings.trigger, triggerFullScale) +
                        "; check its signal and level, add :auto=100ms, or raise --timeout";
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
    // Declared before the unit, so it is destroyed after it and the watch lasts for the unit's
    // whole life.
    const InterruptWatch interrupts;
    Unit unit(settings.model, settings.scenarioFile, settings.seed);
    auto channels = configureInputs(unit, settings);
    std::optional<output::TriggerMark> trigger;
    if (settings.trigger) trigger = configureTrigger(unit, *settings.trigger, channels);
    output::Recording recording = recordingOf(unit, channels);
    recording.trigger = trigger;

    setEts(unit, settings);
    // The number of traces in the recording is passed on as the number of channels in use, so
    // recordingOf has to come first.
    const Timebase timebase = chooseTimebase(unit, settings, channels, static_cast<int>(recording.traces.size()));
    startBlock(unit, settings, timebase);
    const double captureSeconds = timebase.waitSeconds(settings.samples);
    // The function needs its cli:: prefix because the variable being declared here already hides
    // its name. The value serves only the explanation of a trigger that never came.
    const double triggerFullScale =
        settings.trigger ? cli::triggerFullScale(*settings.trigger, channels) : rangeVolts(EMULON_EXTERNAL_TRIGGER_RANGE);
    waitUntilReady(unit, settings, captureSeconds, triggerFullScale);

    const int16_t overflow = readBlock(unit, settings, timebase, recording);

    nlohmann::json metadata = describeRun(settings, unit, channels, recording, overflow);
    metadata["capture"] = blockJson(settings, timebase);
    deliver(settings, recording, metadata);
}

}  // namespace emulon::cli
