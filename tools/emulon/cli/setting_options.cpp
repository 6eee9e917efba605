/*
 * Turns the colon-separated arguments of --channel, --siggen and --trigger into setting structs.
 * Each parser splits its argument into fields, reads the first as an input, then works through the
 * rest, converting numbers with the SI quantity parser. The first problem throws an ArgumentError
 * that quotes the option and the argument, so a caller gets a complete setting or none. The
 * wave-name helpers read the same name table that the signal parser matches against, which keeps
 * the names listed in messages in step with those accepted.
 */
#include "setting_options.h"

#include <cctype>
#include <vector>

#include "Emulon.h"
#include "excerpt.h"
#include "quantity.h"
#include "signal/wave_names.h"

namespace emulon::cli {

namespace {

constexpr char kFirstChannelLetter = 'A';
constexpr int kChannelLetters = EMULON_CHANNEL_D - EMULON_CHANNEL_A + 1;

std::string lowered(std::string_view text) {
    std::string result(text);
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes of
    // UTF-8 text can be where char is signed.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Keeps empty fields, so "A::on" gives "A", "" and "on", and an empty argument gives one empty
// field. The result is therefore never empty, and the parsers may read parts[0] unchecked. The
// views point into argument, which must outlive them.
std::vector<std::string_view> fields(std::string_view argument) {
    std::vector<std::string_view> result;
    for (std::size_t start = 0;;) {
        const std::size_t colon = argument.find(':', start);
        result.push_back(
            argument.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) return result;
        start = colon + 1;
    }
}

[[noreturn]] void fail(std::string_view option, std::string_view argument, const std::string& why) {
    throw ArgumentError(std::string(option) + " " + excerpt(argument) + ": " + why);
}

// The keys of one setting seen so far: a key given twice is refused, since
// the last one would win without a word.
class SeenKeys {
public:
    // Holds views only, so the option and argument must outlive this object.
    SeenKeys(std::string_view option, std::string_view argument) : option_(option), argument_(argument) {}
    void add(const std::string& key) {
        for (const auto& seen : keys_)
            if (seen == key) fail(option_, argument_, key + " is given twice");
        keys_.push_back(key);
    }

private:
    std::string_view option_, argument_;
    std::vector<std::string> keys_;
};

// Letters match in either case: "b" is lowered, raised to 'B' and gives index 1, the channel after
// A. Where allowExternal is false, "ext" gets the same refusal as any other unknown name.
Input parseInput(std::string_view option, std::string_view argument, std::string_view text, bool allowExternal) {
    const std::string name = lowered(text);
    if (allowExternal && (name == "ext" || name == "external")) return Input{true, 0};
    if (name.size() == 1) {
        const int index = std::toupper(static_cast<unsigned char>(name[0])) - kFirstChannelLetter;
        if (index >= 0 && index < kChannelLetters) return Input{false, static_cast<int16_t>(EMULON_CHANNEL_A + index)};
    }
    fail(option, argument, "'" + excerpt(text) + "' is no input (A to D" + (allowExternal ? " or ext)" : ")"));
}

// Splits "key=value"; a field without '=' has an empty value.
std::pair<std::string, std::string_view> keyValue(std::string_view field) {
    // Splits at the first '=' only; a later one stays in the value. The key is lowered but the
    // value keeps its case, since the quantity parser tells m (milli) from M (mega).
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) return {lowered(field), {}};
    return {lowered(field.substr(0, equals)), field.substr(equals + 1)};
}

// The unit may be left out of text: for "V", both "2" and "2V" give 2.0. Signs pass through, so a
// caller that needs a positive value must check for itself.
double quantity(std::string_view option, std::string_view argument, std::string_view text, std::string_view unit,
                const char* what) {
    const auto value = parseQuantity(text, unit);
    if (!value) fail(option, argument, "'" + excerpt(text) + "' is no " + what + " (e.g. 2" + std::string(unit) + ")");
    return *value;
}

}  // namespace

std::string Input::name() const {
    return external ? std::string("ext") : std::string(1, static_cast<char>(kFirstChannelLetter + channel));
}

ChannelSetting parseChannelSetting(std::string_view argument) {
    constexpr std::string_view option = "--channel";
    const auto parts = fields(argument);
    ChannelSetting setting;
    setting.channel = parseInput(option, argument, parts[0], false).channel;
    SeenKeys seen(option, argument);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto [key, value] = keyValue(parts[i]);
        // Both flags are recorded under one key, so "A:on:off" is refused as a contradiction just
        // as "A:on:on" is as a repeat.
        seen.add(key == "on" || key == "off" ? std::string("on or off") : key);
        if (key == "off" && value.empty()) {
            setting.enabled = false;
        } else if (key == "on" && value.empty()) {
            setting.enabled = true;
        } else if (key == "range") {
            setting.rangeVolts = quantity(option, argument, value, "V", "voltage");
            if (setting.rangeVolts <= 0.0) fail(option, argument, "a range is a full scale above 0 V");
        } else if (key == "coupling") {
            const std::string coupling = lowered(value);
            if (coupling != "ac" && coupling != "dc") fail(option, argument, "coupling is ac or dc");
            setting.dcCoupled = coupling == "dc";
        } else {
            fail(option, argument, "unknown field '" + excerpt(parts[i]) + "' (range=, coupling=, on, off)");
        }
    }
    return setting;
}

SignalSetting parseSignalSetting(std::string_view argument) {
    constexpr std::string_view option = "--siggen";
    const auto parts = fields(argument);
    SignalSetting setting;
    setting.input = parseInput(option, argument, parts[0], true);
    if (parts.size() < 2) fail(option, argument, "give a wave type (" + waveTypeNames() + ") or off");
    const std::string wave = lowered(parts[1]);
    if (wave == "off") {
        // Off returns before the frequency and amplitude are asked for, so "B:off" is complete,
        // and anything after it is an error.
        if (parts.size() > 2) fail(option, argument, "off takes no further fields");
        setting.on = false;
        return setting;
    }
    bool known = false;
    for (const NamedCode& entry : kWaveNames)
        if (wave == entry.name) {
            setting.waveType = static_cast<int16_t>(entry.code);
            known = true;
        }
    if (!known) fail(option, argument, "unknown wave type '" + excerpt(parts[1]) + "' (" + waveTypeNames() + ")");
    // Counts the bare fields taken so far: the first is the frequency, the second the amplitude, a
    // third is unknown. Since offset= does not advance it, the offset may stand before, between or
    // after them.
    std::size_t positional = 0;
    SeenKeys seen(option, argument);
    for (std::size_t i = 2; i < parts.size(); ++i) {
        const auto [key, value] = keyValue(parts[i]);
        if (key == "offset") {
            seen.add(key);
            setting.offset = quantity(option, argument, value, "V", "voltage");
        } else if (parts[i].find('=') == std::string_view::npos && positional == 0) {
            // Passes the field as typed, not the lowered key: "1MHz" is 1e6 Hz, but "1mhz" would
            // be 0.001 Hz.
            setting.frequency = quantity(option, argument, parts[i], "Hz", "frequency");
            ++positional;
        } else if (parts[i].find('=') == std::string_view::npos && positional == 1) {
            setting.amplitude = quantity(option, argument, parts[i], "V", "amplitude");
            ++positional;
        } else {
            fail(option, argument, "unknown field '" + excerpt(parts[i]) + "' (FREQUENCY:AMPLITUDE:offset=V)");
        }
    }
    if (positional < 2)
        fail(option, argument,
             "give the wave's FREQUENCY:AMPLITUDE, e.g. " + setting.input.name() + ":" + wave + ":1kHz:1V");
    // A stored wave plays its recorded levels about their own mean.
    if (setting.offset != 0.0 && isStoredWave(setting.waveType))
        fail(option, argument, "a stored wave plays its recorded levels: offset= does not apply to " + wave);
    return setting;
}

// Source, direction and level are required, in that order; delay= and auto= may follow in either
// order, each once. For example, "ext:rising:500mV:delay=-50:auto=100ms" gives a level of 0.5 V, a
// delay of -50 percent and an auto trigger of 100 ms.
TriggerSetting parseTriggerSetting(std::string_view argument) {
    constexpr std::string_view option = "--trigger";
    const auto parts = fields(argument);
    TriggerSetting setting;
    setting.source = parseInput(option, argument, parts[0], true);
    if (parts.size() < 3) fail(option, argument, "give SOURCE:rising|falling:LEVEL");
    const std::string direction = lowered(parts[1]);
    if (direction != "rising" && direction != "falling") fail(option, argument, "the direction is rising or falling");
    setting.rising = direction == "rising";
    setting.levelVolts = quantity(option, argument, parts[2], "V", "voltage");
    SeenKeys seen(option, argument);
    for (std::size_t i = 3; i < parts.size(); ++i) {
        const auto [key, value] = keyValue(parts[i]);
        seen.add(key);
        if (key == "delay") {
            // The percent sign is optional. The bounds keep the delay within 16 bits although the
            // field is cast to a wider type.
            const auto delay = parseWholeQuantity(value, "%", INT16_MIN, INT16_MAX);
            if (!delay) fail(option, argument, "the delay is a whole percentage of the block, e.g. delay=-50");
            setting.delayPercent = static_cast<int32_t>(*delay);
        } else if (key == "auto") {
            // The value is read in seconds and scaled to milliseconds, so a bare number means
            // seconds: "auto=2" gives 2000, while "auto=100" comes to 100000, above 32767, and is
            // refused.
            const auto ms = parseWholeQuantity(value, "s", 0, INT16_MAX, 1e3);
            if (!ms) fail(option, argument, "auto is a time in whole milliseconds, e.g. auto=100ms");
            setting.autoTriggerMs = static_cast<int32_t>(*ms);
        } else {
            fail(option, argument, "unknown field '" + excerpt(parts[i]) + "' (delay=, auto=)");
        }
    }
    return setting;
}

// Tests an inclusive range, so it relies on the stored waves having consecutive codes.
bool isStoredWave(int16_t waveType) { return waveType >= EMULON_WAVE_STORED_1 && waveType <= EMULON_WAVE_STORED_4; }

// A code missing from the table comes back as its decimal number, so the result is never empty for
// want of a name.
std::string waveTypeName(int16_t waveType) {
    for (const NamedCode& entry : kWaveNames)
        if (entry.code == waveType) return entry.name;
    return std::to_string(waveType);
}

std::string waveTypeNames() {
    std::string names;
    for (const NamedCode& entry : kWaveNames) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

}  // namespace emulon::cli
