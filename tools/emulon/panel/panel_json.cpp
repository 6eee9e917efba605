/*
 * Turns unit facts, settings and captures into the JSON the panel sends, and turns JSON updates
 * back into settings and screen positions. Settings travel as texts: settingsJson writes them in
 * the syntax that the cli parsers called by updatedSettings read, so the writers here and those
 * parsers have to stay in step. updatedSettings and updatedPositions each change a copy and throw
 * BadRequest on a bad entry, which leaves the caller's current values whole. Samples leave
 * captureJson as little-endian int16 in base64, while exportMetadata describes the same kind of
 * capture for an exported file.
 */
#include "panel_json.h"

#include <cmath>

#include "Emulon.h"
#include "measurement_json.h"
#include "metadata.h"
#include "number_text.h"
#include "quantity.h"
#include "setting_options.h"
#include "signal/wave_names.h"

namespace emulon::panel {

namespace {

using nlohmann::json;
using output::shortestText;

// A disabled channel still gets its range and coupling in the text, as in
// B:off:range=0.5V:coupling=ac, so turning it on again from this text keeps them.
std::string channelText(const cli::ChannelSetting& setting) {
    return cli::Input{false, setting.channel}.name() + (setting.enabled ? ":on" : ":off") +
           ":range=" + shortestText(setting.rangeVolts) + "V:coupling=" + (setting.dcCoupled ? "dc" : "ac");
}

std::string signalText(const cli::SignalSetting& signal) {
    // An off signal is written without its wave, frequency, amplitude and offset, so these cannot
    // be recovered from the text.
    if (!signal.on) return signal.input.name() + ":off";
    return signal.input.name() + ":" + cli::waveTypeName(signal.waveType) + ":" + shortestText(signal.frequency) +
           "Hz:" + shortestText(signal.amplitude) + "V:offset=" + shortestText(signal.offset) + "V";
}

std::string triggerText(const std::optional<cli::TriggerSetting>& trigger) {
    // The word for no trigger has to be the one updatedSettings compares with, since it never
    // reaches parseTriggerSetting.
    if (!trigger) return "none";
    return trigger->source.name() + (trigger->rising ? ":rising:" : ":falling:") + shortestText(trigger->levelVolts) +
           "V:delay=" + std::to_string(trigger->delayPercent) + ":auto=" + std::to_string(trigger->autoTriggerMs) +
           "ms";
}

// A setting's text: a JSON string, or a number written as one.
std::string textOf(const std::string& name, const json& value) {
    if (value.is_string()) return value.get<std::string>();
    // A number goes through as its JSON spelling, so 1000 and "1000" mean the same to the parsers.
    // Booleans, nulls, objects and nested arrays end in the throw below.
    if (value.is_number()) return value.dump();
    throw BadRequest(name + ": give a string such as the command line's --" + name + " takes");
}

std::vector<std::string> textsOf(const std::string& name, const json& value) {
    // A single value counts as a list of one. An empty array gives no texts, so it changes no
    // setting and does not clear the list.
    if (!value.is_array()) return {textOf(name, value)};
    std::vector<std::string> texts;
    for (const auto& item : value) texts.push_back(textOf(name, item));
    return texts;
}

// The bounds are given in the counted unit, after scaling: with unit "s" and scale 1e3, a text of
// 0.02s counts as 20. Callers choose bounds that fit the type they cast the result to, so a wider
// bound needs a wider field as well.
int64_t whole(const std::string& name, const std::string& text, const char* unit, int64_t low, int64_t high,
              double scale = 1.0, const std::string& counted = "") {
    const auto value = cli::parseWholeQuantity(text, unit, low, high, scale);
    if (!value) throw BadRequest(name + ": " + cli::wholeQuantityProblem(text, unit, low, high, scale, counted));
    return *value;
}

// A later setting of an input replaces the earlier; settings keep their order.
template <typename Setting, typename Same>
void replaceOrAdd(std::vector<Setting>& list, const Setting& setting, Same same) {
    for (auto& entry : list)
        if (same(entry, setting)) {
            // Replaces in place and stops at the first match, which is enough because adding
            // through this function never gives an input a second entry.
            entry = setting;
            return;
        }
    list.push_back(setting);
}

// Takes the bytes by shifting instead of copying memory, so the order is the same on any host.
// Going through uint16_t keeps the sign bits out of the shift: a count of -2 becomes 0xfffe and is
// stored as fe, ff.
template <typename Counts>
std::vector<uint8_t> littleEndian(const Counts& counts) {
    std::vector<uint8_t> bytes;
    bytes.reserve(counts.size() * 2);
    for (int16_t count : counts) {
        const auto word = static_cast<uint16_t>(count);
        bytes.push_back(static_cast<uint8_t>(word & 0xff));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

// Each input's signal as the settings would write it, a recording as its
// frequency alone, and whether the scenario locks it.
json scenarioJson(const std::vector<ScenarioSignal>& signals) {
    json list = json::array();
    for (const auto& shown : signals) {
        const auto& signal = shown.signal;
        // The external input is sent as "ext" here, whatever its name() gives, so a reader of this
        // list can rely on that word.
        json entry = {{"input", signal.input.external ? std::string("ext") : signal.input.name()},
                      {"locked", shown.locked},
                      {"recording", shown.recording},
                      {"frequency", signal.frequency},
                      {"amplitude", signal.amplitude},
                      {"offset", signal.offset}};
        // A recording has no wave type worth showing, so null takes its place instead of the name
        // of a meaningless code.
        entry["wave"] = shown.recording ? json(nullptr) : json(cli::waveTypeName(signal.waveType));
        list.push_back(entry);
    }
    return list;
}

}  // namespace

// The text is sized up front and filled with '=', so the tail only has to write the digits it has
// and the padding is already there. Four bytes give (4 + 2) / 3 * 4 = 8 characters, the last two
// of them '='. With size 0 the text is empty and no byte is read.
std::string base64(const uint8_t* bytes, std::size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text((size + 2) / 3 * 4, '=');
    char* out = text.data();
    std::size_t i = 0;
    // The test adds to i because size is unsigned: size - 2 would wrap to a huge value for an
    // input of one byte or none.
    for (; i + 2 < size; i += 3) {
        // Three bytes make 24 bits, cut into four digits of 6 bits: 4d 61 6e gives 19, 22, 5 and
        // 46, which is TWFu.
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *out++ = kDigits[(group >> 18) & 63];
        *out++ = kDigits[(group >> 12) & 63];
        *out++ = kDigits[(group >> 6) & 63];
        *out++ = kDigits[group & 63];
    }
    // One or two bytes are left, and the missing ones count as zero bits. A lone ff gives the
    // digits 63 and 48, so the text ends in /w==.
    if (i < size) {
        const bool two = i + 1 < size;
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (two ? uint32_t{bytes[i + 1]} << 8 : 0u);
        *out++ = kDigits[(group >> 18) & 63];
        *out++ = kDigits[(group >> 12) & 63];
        if (two) *out = kDigits[(group >> 6) & 63];
    }
    return text;
}

// The channel names serve twice, as the list under "channels" and as the keys of "ranges", so both
// have to come from the same name().
json unitJson(const cli::Unit& unit, const std::vector<ScenarioSignal>& scenarioSignals) {
    const int16_t channels = unit.channelCount();
    json names = json::array(), ranges = json::object();
    for (int16_t channel = 0; channel < channels; ++channel) {
        const std::string name = cli::Input{false, channel}.name();
        names.push_back(name);
        // Each range carries a text to show and a number to compute with, both from the same
        // rangeVolts, so they cannot drift apart.
        json list = json::array();
        for (int16_t range : unit.allowedRanges(channel))
            list.push_back({{"name", output::voltsText(cli::rangeVolts(range))}, {"volts", cli::rangeVolts(range)}});
        ranges[name] = list;
    }
    json timebases = json::array();
    const int16_t count = unit.timebaseCount();
    for (int16_t timebase = 0; timebase < count; ++timebase) {
        // Starting from zero keeps indeterminate values out of the JSON should the call leave
        // either one unfilled.
        float intervalNs = 0.0f;
        int32_t maxSamples = 0;
        unit.timebaseFor(1, timebase, &intervalNs, &maxSamples);
        // Every number from 0 is listed without gaps, so an entry's place in the array equals its
        // timebase number. The interval arrives in nanoseconds and is sent in seconds.
        timebases.push_back({{"timebase", timebase},
                             {"interval_seconds", intervalNs * 1e-9},
                             {"name", output::secondsText(intervalNs * 1e-9)},
                             {"max_samples_one_channel", maxSamples}});
    }
    json waves = json::array();
    for (const NamedCode& wave : kWaveNames) waves.push_back(wave.name);
    const bool external = unit.hasExternalInput();
    // The JSON library makes an object of a braced list when each element is a pair starting with
    // a string, and an array otherwise. That is why "limits" comes out as an object and "formats"
    // as an array of names.
    return {{"model", unit.model()},
            {"driver_version", cli::driverVersion()},
            {"tool_version", cli::toolVersion()},
            {"channels", names},
            {"external_input", external},
            {"ranges", ranges},
            {"external_range_volts", cli::rangeVolts(EMULON_EXTERNAL_TRIGGER_RANGE)},
            {"timebases", timebases},
            {"waves", waves},
            {"adc", {{"min", unit.minAdc()}, {"max", unit.maxAdc()}}},
            {"limits",
             {{"max_oversample", unit.maxOversample()},
              {"max_ets_cycles", unit.maxEtsCycles()},
              {"max_siggen_frequency_hz", EMULON_MAX_SIGGEN_FREQUENCY},
              {"max_siggen_amplitude_volts", EMULON_MAX_SIGGEN_AMPLITUDE},
              {"max_siggen_offset_volts", EMULON_MAX_SIGGEN_OFFSET},
              {"max_trigger_delay_percent", EMULON_MAX_TRIGGER_DELAY},
              {"max_auto_trigger_ms", EMULON_MAX_AUTO_TRIGGER_MS}}},
            {"formats", {"csv", "npy", "svg", "sr", "wav"}},
            {"scenario_signals", scenarioJson(scenarioSignals)}};
}

// Numbers are sent as strings because updatedSettings reads the same fields as texts, with "auto"
// and "off" standing for an empty timebase and zero ETS cycles. Positions are the exception: they
// stay numbers, keyed by channel name.
json settingsJson(const cli::InstrumentSettings& settings, const Positions& positions) {
    json channels = json::array(), signals = json::array(), shifts = json::object();
    for (const auto& channel : settings.channels) {
        channels.push_back(channelText(channel));
        // The channel number is used as an index unchecked, so a channel in the settings must have
        // a slot in positions.
        shifts[cli::Input{false, channel.channel}.name()] = positions[static_cast<std::size_t>(channel.channel)];
    }
    for (const auto& signal : settings.signals) signals.push_back(signalText(signal));
    return {{"channel", channels},
            {"siggen", signals},
            {"trigger", triggerText(settings.trigger)},
            {"samples", std::to_string(settings.samples)},
            {"timebase", settings.timebase ? std::to_string(*settings.timebase) : std::string("auto")},
            {"oversample", std::to_string(settings.oversample)},
            {"ets", settings.etsCycles > 0 ? std::to_string(settings.etsCycles) : std::string("off")},
            {"interval", std::to_string(settings.streamIntervalMs) + "ms"},
            {"position", shifts}};
}

Positions updatedPositions(const Positions& current, const json& update, int channelCount) {
    Positions next = current;
    // Without a position entry nothing moves. An update that is no object passes quietly here, as
    // updatedSettings is the one that rejects it.
    if (!update.is_object() || !update.contains("position")) return next;
    const json& given = update["position"];
    if (!given.is_object()) throw BadRequest("position: give {\"A\": divisions, ...}");
    for (const auto& [name, value] : given.items()) {
        // The letter gives the index, so "B" is 1. A name that is not exactly one character
        // becomes -1, and the check below refuses it together with letters beyond the unit's
        // channels.
        const int channel = name.size() == 1 ? name[0] - 'A' : -1;
        if (channel < 0 || channel >= channelCount) throw BadRequest("position: the unit has no channel '" + name + "'");
        // The type test comes first because get<double>() throws the library's own exception on a
        // string. The negated <= also refuses a NaN, for which the comparison is false.
        if (!value.is_number() || !(std::fabs(value.get<double>()) <= kMaxPositionDivisions))
            throw BadRequest("position: " + name + " is a number of divisions from -4 to +4");
        next[static_cast<std::size_t>(channel)] = value.get<double>();
    }
    return next;
}

cli::InstrumentSettings updatedSettings(const cli::InstrumentSettings& current, const json& update) {
    if (!update.is_object()) throw BadRequest("the body is a JSON object of settings");
    cli::InstrumentSettings next = current;
    // The cli parsers report a bad text as ArgumentError, which becomes BadRequest with the same
    // words. BadRequest thrown by the helpers is no ArgumentError and passes through unchanged.
    try {
        for (const auto& [name, value] : update.items()) {
            if (name == "channel") {
                // Each text replaces its channel's whole setting, channels not named keep theirs,
                // and the last text wins when a channel is named twice.
                for (const auto& text : textsOf(name, value))
                    replaceOrAdd(next.channels, cli::parseChannelSetting(text),
                                 [](const auto& a, const auto& b) { return a.channel == b.channel; });
            } else if (name == "siggen") {
                for (const auto& text : textsOf(name, value))
                    replaceOrAdd(next.signals, cli::parseSignalSetting(text),
                                 [](const auto& a, const auto& b) { return a.input == b.input; });
            } else if (name == "trigger") {
                const std::string text = textOf(name, value);
                // Clearing first makes "none" the case that needs no further work. If the parse
                // throws, only the copy has lost its trigger.
                next.trigger.reset();
                if (text != "none") next.trigger = cli::parseTriggerSetting(text);
            } else if (name == "samples") {
                // The upper bound is the field's own maximum, so the narrowing cast cannot change
                // the value.
                next.samples = static_cast<int32_t>(whole(name, textOf(name, value), "", 1, INT32_MAX));
            } else if (name == "timebase") {
                const std::string text = textOf(name, value);
                // An empty timebase is how "auto" is stored, and chooseTimebase takes it as the
                // request to search.
                next.timebase.reset();
                if (text != "auto") next.timebase = static_cast<int16_t>(whole(name, text, "", 0, INT16_MAX));
            } else if (name == "oversample") {
                // Only the type's range is checked here. The model's own maximum comes into play
                // when the unit is asked for a timebase.
                next.oversample = static_cast<int16_t>(whole(name, textOf(name, value), "", 0, INT16_MAX));
            } else if (name == "ets") {
                const std::string text = textOf(name, value);
                // Zero is the stored form of "off", so the lower bound is 1 and a text of "0" is
                // refused.
                next.etsCycles = text == "off" ? 0 : static_cast<int16_t>(whole(name, text, "", 1, INT16_MAX));
            } else if (name == "position") {
                // The screen's: updatedPositions reads it.
            } else if (name == "interval") {
                // The text is in seconds and the field in milliseconds: 5ms is stored as 5.
                next.streamIntervalMs = static_cast<int32_t>(
                    whole(name, textOf(name, value), "s", 1, INT16_MAX, 1e3, "milliseconds"));
            } else {
                throw BadRequest("unknown setting '" + name +
                                 "' (channel, siggen, trigger, samples, timebase, oversample, ets, interval, position)");
            }
        }
    } catch (const cli::ArgumentError& error) {
        throw BadRequest(error.what());
    }
    return next;
}

json captureJson(const Capture& capture) {
    const output::Recording& recording = capture.recording;
    json channels = json::array(), overflowed = json::array();
    for (const auto& trace : recording.traces) {
        // The trace's letter gives the channel number, which picks both the overflow bit and the
        // known frequency. An overflow of 5, binary 101, marks A and C.
        const int channel = trace.name - 'A';
        const bool overflow = (capture.overflow & (1 << channel)) != 0;
        if (overflow) overflowed.push_back(std::string(1, trace.name));
        const auto bytes = littleEndian(trace.counts);
        channels.push_back({{"name", std::string(1, trace.name)},
                            {"measurements", cli::measurementsJson(recording, trace, capture.knownFrequencies[channel])},
                            {"range_volts", trace.fullScaleVolts},
                            {"coupling", trace.dcCoupled ? "dc" : "ac"},
                            {"volts_per_count", trace.fullScaleVolts / recording.countsPerFullScale},
                            {"overflow", overflow},
                            {"counts", base64(bytes.data(), bytes.size())}});
    }
    // Stays null for a stream, even one whose recording has a trigger, and for a block taken
    // without one.
    json trigger = nullptr;
    if (recording.trigger && capture.mode != RunMode::Stream) {
        // A trigger may have no sample in the recording, and then the index is sent as null while
        // the rest of the trigger is still described.
        const auto index = recording.triggerIndex();
        trigger = {{"source", recording.trigger->source},
                   {"level_volts", recording.trigger->levelVolts},
                   {"direction", recording.trigger->rising ? "rising" : "falling"},
                   {"delay_percent", recording.trigger->delayPercent},
                   {"sample_index", index ? json(*index) : json(nullptr)}};
    }
    // With no samples there is no first one to ask the time of, so 0.0 is sent. The timebase is
    // null for a stream, which does not run on one.
    return {{"number", capture.number},
            {"mode", runModeName(capture.mode)},
            {"settings_number", capture.settingsNumber},
            {"start", startName(capture.start)},
            {"samples", recording.sampleCount()},
            {"interval_seconds", recording.intervalSeconds},
            {"first_time_seconds", recording.sampleCount() ? recording.seconds(0) : 0.0},
            {"timebase", capture.mode == RunMode::Stream ? json(nullptr) : json(capture.timebase.timebase)},
            {"counts_per_full_scale", recording.countsPerFullScale},
            {"overflow", overflowed},
            {"trigger", trigger},
            {"channels", channels}};
}

json exportMetadata(const Capture& capture, const cli::Unit& unit, const std::string& fileName,
                    output::Format format) {
    // The settings, channels and overflow are those stored with the capture, not the panel's
    // present ones, so an export made after a change still describes its own samples.
    json metadata = cli::describeRun(capture.settings, unit, capture.channels, capture.recording, capture.overflow);
    // Block facts rest on the capture's timebase, so a stream gets no such section.
    if (capture.mode != RunMode::Stream) metadata["capture"] = cli::blockJson(capture.settings, capture.timebase);
    json positions = json::object();
    // Only channels with a trace are listed, at the positions stored with the capture.
    for (const auto& trace : capture.recording.traces)
        positions[std::string(1, trace.name)] = capture.positions[static_cast<std::size_t>(trace.name - 'A')];
    metadata["screen"] = {{"position_divisions", positions}};
    metadata["file"] = cli::fileJson(fileName, format, capture.recording);
    return metadata;
}

}  // namespace emulon::panel
