/*
 * Builds the JSON that describes a run and its output file. describeRun gathers the settings, the
 * unit and the recording into one object, with a helper for each nested part, while blockJson,
 * fileJson and rateRoundingNote give further parts that a caller adds or prints by itself. Nothing
 * here keeps state or writes a file. A run without a seed, scenario or trigger still has those
 * keys, holding null, so scripts can look them up in every run.
 */
#include "metadata.h"

#include <cstdio>

#include "sample_files.h"

#include "setting_options.h"
#include "signals_in_force.h"

namespace emulon::cli {

namespace {

// Commands other than the two that record get an empty string, not an error.
const char* commandName(Command command) {
    switch (command) {
        case Command::Capture:
            return "capture";
        case Command::Stream:
            return "stream";
        default:
            return "";
    }
}

nlohmann::json channelsJson(const std::vector<ConfiguredChannel>& channels, const output::Recording& recording,
                            int16_t overflow) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& channel : channels) {
        // The volts of one count are the range's full scale over the counts at full scale: 5 V
        // over 32767 counts is about 0.000153 V.
        const double fullScale = rangeVolts(channel.range);
        list.push_back({{"name", Input{false, channel.channel}.name()},
                        {"enabled", channel.enabled},
                        {"range_volts", fullScale},
                        {"coupling", channel.dcCoupled ? "dc" : "ac"},
                        {"volts_per_count", fullScale / recording.countsPerFullScale},
                        {"overflow", (overflow & (1 << channel.channel)) != 0}});
    }
    return list;
}

// The keys of an entry depend on the signal: one that is off has neither wave nor volts, and a
// plain recording has a frequency but no amplitude or offset. Scripts must test for a key before
// reading it.
nlohmann::json signalsJson(const InstrumentSettings& settings, const Unit& unit) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : signalsInForce(settings, unit)) {
        const SignalSetting& signal = entry.signal;
        nlohmann::json json = {{"input", signal.input.name()}, {"on", signal.on}};
        // Tested before the plain case, so that a timed recording gets its offset but no
        // frequency_hz or amplitude_volts.
        if (signal.on && entry.timed) {
            json["wave"] = "timed recording";
            json["offset_volts"] = signal.offset;
        } else if (signal.on) {
            json["wave"] = entry.recorded ? std::string("recording") : waveTypeName(signal.waveType);
            json["frequency_hz"] = signal.frequency;
            // A recording plays its own volts.
            if (!entry.recorded) json["amplitude_volts"] = signal.amplitude;
            // A stored wave plays about its own recorded mean: no offset is in force.
            if (!entry.recorded && !isStoredWave(signal.waveType)) json["offset_volts"] = signal.offset;
        }
        json["from"] = entry.fromScenario ? "scenario" : "command line";
        // Written only when true: an entry without the key is not locked.
        if (entry.locked) json["locked"] = true;
        list.push_back(json);
    }
    return list;
}

// The scenario file, so that a run can be repeated and its file recognised.
nlohmann::json scenarioJson(const Unit& unit) {
    const OpenedScenario* opened = unit.scenario();
    // The nullptr turns into JSON null, so "scenario" is null and not an empty object when the
    // unit was opened without one.
    if (opened == nullptr) return nullptr;
    return {{"path", opened->path},
            {"sha256", opened->sha256.empty() ? nlohmann::json(nullptr) : nlohmann::json(opened->sha256)}};
}

nlohmann::json triggerJson(const InstrumentSettings& settings, const output::Recording& recording) {
    // Both are needed: the setting gives source, direction and delay, while the level comes from
    // the recording's own trigger, which is dereferenced below.
    if (!settings.trigger || !recording.trigger) return nullptr;
    const TriggerSetting& trigger = *settings.trigger;
    nlohmann::json entry = {{"source", trigger.source.name()},
                            {"direction", trigger.rising ? "rising" : "falling"},
                            {"level_volts", recording.trigger->levelVolts},
                            {"delay_percent", trigger.delayPercent},
                            {"auto_trigger_ms", trigger.autoTriggerMs}};
    // The index may be missing even though a trigger was set. Null says so, because 0 is a real
    // index: the first sample.
    const auto index = recording.triggerIndex();
    entry["sample_index"] = index ? nlohmann::json(*index) : nlohmann::json(nullptr);
    return entry;
}

}  // namespace

const char* toolVersion() { return EMULON_TOOL_VERSION; }

// "samples" counts what the recording holds. A stream written out live leaves its recording empty,
// so deliverStream replaces this count with the number of samples streamed.
nlohmann::json describeRun(const InstrumentSettings& settings, const Unit& unit,
                           const std::vector<ConfiguredChannel>& channels, const output::Recording& recording,
                           int16_t overflow) {
    // Names the enabled channels that overflowed, whereas the flag in "channels" is set for
    // disabled ones too. With overflow 5 (bits 0 and 2) and channel 2 disabled, only the name of
    // channel 0 is listed.
    nlohmann::json overflowed = nlohmann::json::array();
    for (const auto& channel : channels)
        if (channel.enabled && (overflow & (1 << channel.channel)))
            overflowed.push_back(Input{false, channel.channel}.name());
    nlohmann::json run = {
        {"tool_version", toolVersion()},
        {"driver_version", driverVersion()},
        {"model", unit.model()},
        {"command", commandName(settings.command)},
        {"samples", recording.sampleCount()},
        {"interval_seconds", recording.intervalSeconds},
        {"time_unit", recording.timeUnit},
        {"seconds_per_time_unit", recording.secondsPerTimeUnit},
        {"adc", {{"min", unit.minAdc()}, {"max", unit.maxAdc()}}},
        {"channels", channelsJson(channels, recording, overflow)},
        {"signals", signalsJson(settings, unit)},
        {"scenario", scenarioJson(unit)},
        {"seed", unit.seed() ? nlohmann::json(*unit.seed()) : nlohmann::json(nullptr)},
        {"trigger", triggerJson(settings, recording)},
        {"overflow", overflowed},
    };
    // deliverStream later adds to this same object whether the stream was interrupted, what it
    // dropped and what cut it short, so the key must stay "stream".
    if (settings.command == Command::Stream)
        run["stream"] = {{"interval_ms", settings.streamIntervalMs}, {"duration_seconds", settings.durationSeconds}};
    return run;
}

// Zero ets_cycles become null, and the duration is worked out from the samples requested, not from
// those a recording holds.
nlohmann::json blockJson(const InstrumentSettings& settings, const Timebase& timebase) {
    return {{"timebase", timebase.timebase},
            {"oversample", settings.oversample},
            {"ets_cycles", timebase.etsCycles > 0 ? nlohmann::json(timebase.etsCycles) : nlohmann::json(nullptr)},
            {"samples_requested", settings.samples},
            {"duration_seconds", timebase.captureSeconds(settings.samples)}};
}

nlohmann::json fileJson(const std::string& name, output::Format format, const output::Recording& recording) {
    nlohmann::json file = {{"name", name}, {"format", output::formatName(format)}};
    // The remaining formats get the name and format alone, with no rate keys at all.
    if (format != output::Format::Sr && format != output::Format::Wav) return file;
    const output::WrittenRate rate = output::writtenRate(recording);
    file["sample_rate_hz"] = rate.hertz;
    // Both formats hold whole Hz; the times of the samples are those of the exact rate.
    file["sample_rate_rounded"] = !rate.exact;
    if (format == output::Format::Wav) {
        // Starts as an object so that a recording without traces gives {} and not null. Each key
        // is the trace's one-letter name.
        nlohmann::json scale = nlohmann::json::object();
        for (const output::Trace& trace : recording.traces) scale[std::string(1, trace.name)] = trace.fullScaleVolts;
        file["full_scale_volts"] = scale;  // the volts of +1.0 in each channel
    }
    return file;
}

// An empty string means there is nothing to tell. An interval of 3 us is 333333.333333 Hz, which
// no whole number of Hz can match, so such a recording gets the note.
std::string rateRoundingNote(output::Format format, const output::Recording& recording) {
    if (format != output::Format::Sr && format != output::Format::Wav) return "";
    const output::WrittenRate rate = output::writtenRate(recording);
    if (rate.exact) return "";
    char note[160];
    std::snprintf(note, sizeof note, "the file holds a whole number of Hz: the rate of %.6f Hz is written as %llu Hz",
                  1.0 / recording.intervalSeconds, static_cast<unsigned long long>(rate.hertz));
    return note;
}

}  // namespace emulon::cli
