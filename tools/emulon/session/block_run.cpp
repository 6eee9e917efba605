/*
 * Holds the steps of a block capture: equivalent-time sampling, the choice of a timebase, the
 * start and the read into a recording. The Timebase from chooseTimebase is handed on to startBlock
 * and readBlock and belongs with the settings it was accepted for, as sample count and
 * oversampling decide what the unit takes. When the unit refuses a request for a timebase or ETS,
 * an injected fault is looked for first, and only then is the unit asked what it would allow, for
 * the message.
 */
#include "block_run.h"

#include <algorithm>
#include <optional>

#include "command_error.h"
#include "driver_trace.h"
#include "injected_fault.h"
#include "memory_advice.h"
#include "signals_in_force.h"
#include "time_unit.h"

namespace emulon::cli {

namespace {

constexpr double kPeriodsShown = 3.0;

// On success result holds the number, interval and time units. Its etsCycles is not touched, so
// chooseTimebase can set that once before trying many timebases.
bool accepts(const Unit& unit, int16_t timebase, const InstrumentSettings& settings, Timebase& result) {
    result.timebase = timebase;
    if (unit.timebase(timebase, settings.samples, &result.intervalNs, &result.timeUnits, settings.oversample,
                      nullptr))
        return true;
    // Has to come before returning false, or a fault injected on purpose would pass for an
    // ordinary refusal and the search would just move on.
    failOnInjectedFault("EmulonGetTimebase", "timebase " + std::to_string(timebase));
    return false;
}

// Why the driver refuses a timebase request, with what the model allows.
[[noreturn]] void throwRefusal(const std::string& message) { throw CommandError(kExitRefused, message); }

// Finds the cause by elimination: the timebase number, then the oversampling, then the enabled
// channels, and what remains is the sample count. The order matters, since each message takes the
// earlier causes as ruled out.
[[noreturn]] void refuseTimebase(const Unit& unit, const InstrumentSettings& settings, int16_t timebase,
                                 int channels) {
    const int16_t count = unit.timebaseCount();
    if (timebase >= count)
        throwRefusal("timebase " + std::to_string(timebase) + " refused: " + unit.model() + " has timebases 0 to " +
               std::to_string(count - 1));
    const int32_t maxOversample = unit.maxOversample();
    if (settings.oversample > maxOversample)
        throwRefusal("oversampling " + std::to_string(settings.oversample) + " refused: " + unit.model() + " allows 0 to " +
               std::to_string(maxOversample));
    int32_t fit = 0;
    const std::string with = " with " + std::to_string(channels) + " channel" + (channels == 1 ? "" : "s");
    // Asking for a single sample takes the sample count out of the question. If that is accepted,
    // fit holds the driver's limit for the last message.
    if (!unit.timebase(timebase, 1, nullptr, nullptr, settings.oversample, &fit)) {
        // Timebases get slower as their number rises, so the first one accepted from here upwards
        // is the fastest.
        int16_t fastest = timebase;
        while (fastest < count && !unit.timebase(fastest, 1, nullptr, nullptr, 1, nullptr))
            ++fastest;
        throwRefusal("timebase " + std::to_string(timebase) + " refused" + with + " enabled: the fastest " + unit.model() +
               " allows for them is " + std::to_string(fastest));
    }
    // The driver rounds its count to the nearest; the largest accepted may be one less.
    while (fit > 1 && !unit.timebase(timebase, fit, nullptr, nullptr, settings.oversample, nullptr))
        --fit;
    throwRefusal(std::to_string(settings.samples) + " samples refused at timebase " + std::to_string(timebase) + with +
           " and oversampling " + std::to_string(settings.oversample) + ": " + unit.model() + " holds at most " +
           std::to_string(fit));
}

// The lowest frequency above 0 of the signals in force on enabled channels,
// the scenario's among them; 0 when none is set.
double slowestShownFrequency(const InstrumentSettings& settings, const Unit& unit,
                             const std::vector<ConfiguredChannel>& channels) {
    // Zero means none found yet. It cannot be mistaken for a signal's frequency, because those of
    // 0 or below are skipped.
    double slowest = 0.0;
    for (const auto& entry : signalsInForce(settings, unit)) {
        const SignalSetting& signal = entry.signal;
        if (!signal.on || signal.input.external || signal.frequency <= 0.0) continue;
        const bool shown = std::any_of(channels.begin(), channels.end(), [&](const ConfiguredChannel& c) {
            return c.enabled && c.channel == signal.input.channel;
        });
        if (shown && (slowest == 0.0 || signal.frequency < slowest)) slowest = signal.frequency;
    }
    return slowest;
}

}  // namespace

void setEts(const Unit& unit, const InstrumentSettings& settings) {
    // Zero cycles means ETS is off, and then no request goes to the unit at all.
    if (settings.etsCycles == 0) return;
    if (unit.setEts(settings.etsCycles)) return;
    failOnInjectedFault("EmulonSetEts", "ETS");
    // A maximum of zero tells a model without ETS from one that merely allows fewer cycles.
    const int16_t most = unit.maxEtsCycles();
    if (most == 0) throwRefusal("--ets refused: " + unit.model() + " has no equivalent-time sampling");
    throwRefusal("--ets " + std::to_string(settings.etsCycles) + " refused: " + unit.model() + " takes 1 to " +
                 std::to_string(most) + " ETS cycles");
}

// A timebase given in the settings is used or refused, never swapped for another. Otherwise the
// search runs from 0 up to the first that shows three periods of the slowest signal: 1000 samples
// at 1000 ns last 1 ms, one period of 1 kHz, so it goes on, while 4000 ns shows four and is taken.
Timebase chooseTimebase(const Unit& unit, const InstrumentSettings& settings,
                        const std::vector<ConfiguredChannel>& channels, int enabled) {
    Timebase result;
    result.etsCycles = settings.etsCycles;
    if (settings.timebase) {
        if (!accepts(unit, *settings.timebase, settings, result))
            refuseTimebase(unit, settings, *settings.timebase, enabled);
        return result;
    }
    const double slowest = slowestShownFrequency(settings, unit, channels);
    const int16_t count = unit.timebaseCount();
    std::optional<Timebase> accepted;
    for (int16_t timebase = 0; timebase < count; ++timebase) {
        if (!accepts(unit, timebase, settings, result)) continue;
        // With no signal to fit, the first accepted timebase is taken, which is the fastest.
        if (slowest == 0.0 || settings.samples * (result.intervalNs * 1e-9) * slowest >= kPeriodsShown) return result;
        // Remembers the slowest one accepted so far, the closest to three periods if none gets
        // there.
        accepted = result;
    }
    if (accepted) return *accepted;
    // Nothing was accepted, so the last timebase serves to word the refusal. The call does not
    // return, hence no return statement after it.
    refuseTimebase(unit, settings, static_cast<int16_t>(count - 1), enabled);
}

// The timebase was already accepted for these settings, so a refusal at this point counts as a
// failure and not as a bad request.
void startBlock(const Unit& unit, const InstrumentSettings& settings, const Timebase& timebase) {
    if (!unit.runBlock(settings.samples, timebase.timebase, settings.oversample))
        throw CommandError(kExitFailure, "EmulonRunBlock refused the capture" + becauseOf("EmulonRunBlock"));
}

int16_t readBlock(const Unit& unit, const InstrumentSettings& settings, const Timebase& timebase,
                  output::Recording& recording) {
    // Buffers of the block's length, once; the read fills every value.
    ChannelBuffers buffers;
    // The buffers hold raw pointers into the traces, so the counts must not be resized again until
    // the read is over.
    for (auto& trace : recording.traces) {
        trace.counts.resize(static_cast<std::size_t>(settings.samples));
        adviseHugePages(trace.counts.data(), trace.counts.size() * sizeof(int16_t));
        buffers.put(trace.name, trace.counts.data());
    }
    int16_t overflow = 0;
    const int32_t read = unit.readBlock(buffers, &overflow, settings.samples);
    if (read == 0) throw CommandError(kExitFailure, "EmulonGetValues returned no data" + becauseOf("EmulonGetValues"));
    // The unit may deliver fewer samples than asked for, and cutting the traces to that number
    // keeps unfilled values out of the recording.
    for (auto& trace : recording.traces) trace.counts.resize(static_cast<std::size_t>(read));
    // The times follow from the interval and the delay alone; the driver's
    // 32-bit times would wrap past 2^31 units.
    recording.timeUnit = timeUnitSymbol(timebase.timeUnits);
    recording.secondsPerTimeUnit = secondsPerTimeUnit(timebase.timeUnits);
    recording.intervalSeconds = decimalOf(timebase.intervalNs) / 1e9;
    // The step is passed in time units, not seconds: 4 ns with microseconds as the unit is 0.004.
    output::setBlockTimes(recording, static_cast<std::size_t>(read),
                          recording.intervalSeconds / recording.secondsPerTimeUnit,
                          settings.trigger ? settings.trigger->delayPercent : 0);
    // Comes after setBlockTimes, so that no trigger sample remains in a recording made without a
    // trigger.
    if (!settings.trigger) recording.triggerSample.reset();
    return overflow;
}

}  // namespace emulon::cli
