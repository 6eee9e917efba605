/*
 * Turns measurements into JSON for the summary of a recording. The summary goes through the
 * traces, finds the frequency the signal settings give for each one's channel, and passes it to
 * the measuring code as a hint. Values that could not be measured become null, so the keys stay
 * the same from one recording to the next.
 */
#include "measurement_json.h"

#include "measurements.h"

namespace emulon::cli {

namespace {

nlohmann::json orNull(const std::optional<double>& value) { return value ? nlohmann::json(*value) : nullptr; }

}  // namespace

nlohmann::json measurementsJson(const output::Recording& recording, const output::Trace& trace,
                                double knownFrequency) {
    const auto m = output::measure(recording, trace, knownFrequency);
    if (!m) {
        // Starts as null and becomes an object with the first key. The list has to match the keys
        // returned below, so that readers find the same ones with or without a measurement.
        nlohmann::json none;
        for (const char* key : {"min", "max", "pk_pk", "mean", "rms", "frequency", "period", "rise_time", "fall_time",
                                "duty_cycle"})
            none[key] = nullptr;
        return none;
    }
    return {{"min", m->min},
            {"max", m->max},
            {"pk_pk", m->peakToPeak},
            {"mean", m->mean},
            {"rms", m->rms},
            {"frequency", orNull(m->frequency)},
            {"period", orNull(m->period)},
            {"rise_time", orNull(m->riseTime)},
            {"fall_time", orNull(m->fallTime)},
            {"duty_cycle", orNull(m->dutyCycle)}};
}

// Returns 0.0 when no frequency is known. The loop does not stop at a match, so the last setting
// for a channel wins: 1 kHz on A followed by A:off gives 0.0. Signals on the external input are
// passed over.
double signalFrequencyOn(const InstrumentSettings& settings, char channelName) {
    double frequency = 0.0;
    for (const auto& signal : settings.signals)
        if (!signal.input.external && signal.input.name() == std::string(1, channelName))
            frequency = signal.on ? signal.frequency : 0.0;
    return frequency;
}

nlohmann::json summaryJson(const InstrumentSettings& settings, const output::Recording& recording) {
    nlohmann::json channels = nlohmann::json::array();
    for (const auto& trace : recording.traces)
        channels.push_back({{"name", std::string(1, trace.name)},
                            {"range_volts", trace.fullScaleVolts},
                            {"coupling", trace.dcCoupled ? "dc" : "ac"},
                            {"measurements",
                             measurementsJson(recording, trace, signalFrequencyOn(settings, trace.name))}});
    const auto trigger = recording.triggerIndex();
    // The trigger sample is null when the recording has no trigger index. A number may also lie
    // outside the samples, negative or past the end, so it must not be used as an index unchecked.
    return {{"model", recording.model},
            {"samples", recording.sampleCount()},
            {"interval_seconds", recording.intervalSeconds},
            {"trigger_sample", trigger ? nlohmann::json(*trigger) : nullptr},
            {"channels", channels}};
}

}  // namespace emulon::cli
