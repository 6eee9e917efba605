/*
 * Turns the text of a scenario into a checked Scenario, or into a Failure that carries the reason.
 * Control goes down the document as it is nested: parseScenario bounds the size and has the JSON
 * read, parseDocument checks the version, seed and model names, parseModel takes each model's
 * entry and parseInput each input's signal. The first thing found wrong ends the parse through
 * reject, whose Refusal the full parseScenario catches, so a partly filled Scenario is never
 * returned. The two readers travel down as pointers, and a null pointer means that the entry is
 * checked but its recordings stay unread. Lookups made later through entryFor follow the same
 * own-entry-then-any-model choice that parseDocument uses to decide what to read.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "catalogue/device_catalogue.h"
#include "scenario/fault_parser.h"
#include "scenario/json_checks.h"
#include "scenario/json_document.h"
#include "scenario/recorded_wave.h"
#include "scenario/scenario.h"
#include "scenario/timed/capture_entry.h"
#include "signal/signal_limits.h"
#include "signal/wave_names.h"

namespace emulon::scenario {

namespace {

// The codes of A to D must stay 0 to 3 in channel order, because hasInput compares them directly
// with a model's channel count.
constexpr NamedCode kInputNames[] = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"EXT", kExternalInput}};

// Joins the names for a refusal's list of allowed values; kInputNames gives "A, B, C, D, EXT".
std::string listOf(const NamedCode* names, std::size_t count) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i) list += (i == 0 ? "" : ", ") + std::string(names[i].name);
    return list;
}

// The match is exact, letter case included: "a" gives none, where "A" gives 0.
template <std::size_t N>
std::optional<int32_t> codeOf(const NamedCode (&names)[N], const std::string& name) {
    for (const NamedCode& entry : names) {
        if (name == entry.name) return entry.code;
    }
    return std::nullopt;
}

// Nothing is converted: 0, 1 or the text "true" is refused as the wrong type.
bool booleanAt(const Json& value, const std::string& where) {
    if (!value.is_boolean()) reject(where, std::string("must be true or false, not ") + typeName(value));
    return value.get<bool>();
}

// A JSON number as the single-precision argument an exported function gets.
float singleAt(const Json& value, const std::string& where) {
    if (!value.is_number()) reject(where, std::string("must be a number, not ") + typeName(value));
    const double number = value.get<double>();
    // Written as a negated <= so that a NaN, for which every comparison is false, would be refused
    // too. A number such as 1e39 is finite as a double but above the largest float, about 3.4e38,
    // and converting it would be undefined.
    if (!(std::fabs(number) <= std::numeric_limits<float>::max())) {
        reject(where, excerptOf(value) + " is beyond single precision");
    }
    return static_cast<float>(number);
}

// A value of the entry that rounds to 0 in single precision, named with the
// refusal of the signal it makes, which would otherwise say only "0".
void rejectRoundedToZero(const Json& entry, const std::string& where, const std::string& refusal) {
    // Runs only after signalRefusal has refused the values, and after singleAt has found each key
    // that is present to be a number, so get<double> cannot meet another type. When no value was
    // rounded away it returns normally, and the caller then gives the plain refusal.
    for (const char* key : {"frequency", "amplitude", "offset"}) {
        const auto found = entry.find(key);
        // Skips a key that is absent, written as 0, or still nonzero as a float. What remains is a
        // value like 1e-50: nonzero as a double, but below the smallest float, so the cast gives
        // 0.
        if (found == entry.end() || found->get<double>() == 0.0 || static_cast<float>(found->get<double>()) != 0.0f) {
            continue;
        }
        reject(where + "." + key, excerptOf(*found) + " rounds to 0 in single precision, and " + refusal);
    }
}

// A device of the catalogue by name; none for a name it lacks.
const DeviceDescriptor* modelNamed(const std::string& name) {
    const DeviceCatalogue& catalogue = DeviceCatalogue::instance();
    for (int32_t i = 0; i < catalogue.size(); ++i) {
        if (name == catalogue.at(i).name) return &catalogue.at(i);
    }
    return nullptr;
}

// The catalogue's spelling of a name given in another letter case, if any.
std::string sameNameInOtherCase(const std::string& name) {
    const DeviceCatalogue& catalogue = DeviceCatalogue::instance();
    for (int32_t i = 0; i < catalogue.size(); ++i) {
        const std::string known = catalogue.at(i).name;
        // The sizes are compared first because this form of std::equal reads as many characters
        // from name as known has. The casts keep a negative char away from toupper, for which it
        // would be undefined.
        if (known.size() == name.size() && std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
            }))
            return known;
    }
    // Empty means no near miss, and the caller then lists the allowed models instead.
    return "";
}

std::string modelList() {
    const DeviceCatalogue& catalogue = DeviceCatalogue::instance();
    std::string list;
    for (int32_t i = 0; i < catalogue.size(); ++i) list += std::string(catalogue.at(i).name) + ", ";
    // Each name already ends in ", ", so the any-model entry closes the list without a special
    // case for the last separator.
    return list + kAnyModel;
}

// The recordings to read: none when reading is null.
struct Readers {
    // Borrowed from the arguments of parseScenario, so they are valid only while that call runs.
    const RecordingReader* recording;
    const CaptureReader* capture;
};

InputSignal parseInput(const Json& value, int32_t input, int64_t version, const std::string& where,
                       const Readers* readers) {
    const Json& entry = objectAt(value, where);
    // An entry with a capture is handled whole in this branch. The key list below does not name
    // "capture", so the test has to come before it.
    if (entry.contains("capture")) {
        // The wave fields still get their defaults, so the signal holds defined values beside the
        // capture that replaces them.
        InputSignal signal{input, kDefaultWaveType, kDefaultFrequency, kDefaultAmplitude, kDefaultOffset, nullptr,
                           std::nullopt, false};
        signal.capture = parseCaptureEntry(entry, version, where, readers != nullptr ? readers->capture : nullptr);
        if (entry.contains("locked")) signal.locked = booleanAt(entry["locked"], where + ".locked");
        return signal;
    }
    allowOnly(entry, {"wave", "file", "frequency", "amplitude", "offset", "locked"}, where);
    const RecordingReader* read = readers != nullptr ? readers->recording : nullptr;
    InputSignal signal;
    signal.input = input;
    signal.waveType = kDefaultWaveType;
    signal.frequency = kDefaultFrequency;
    signal.amplitude = kDefaultAmplitude;
    signal.offset = kDefaultOffset;
    if (entry.contains("wave") && entry.contains("file")) reject(where, "names both a wave and a file");
    if (entry.contains("wave")) {
        const Json& wave = entry["wave"];
        if (!wave.is_string()) reject(where + ".wave", std::string("must be a text, not ") + typeName(wave));
        const std::optional<int32_t> code = codeOf(kWaveNames, wave.get<std::string>());
        if (!code) {
            reject(where + ".wave", "unknown wave " + quotedExcerpt(wave.get<std::string>()) +
                                        " (allowed: " + listOf(kWaveNames, std::size(kWaveNames)) + ")");
        }
        signal.waveType = *code;
    }
    if (entry.contains("frequency")) signal.frequency = singleAt(entry["frequency"], where + ".frequency");
    if (entry.contains("amplitude")) signal.amplitude = singleAt(entry["amplitude"], where + ".amplitude");
    if (entry.contains("offset")) signal.offset = singleAt(entry["offset"], where + ".offset");
    if (entry.contains("locked")) signal.locked = booleanAt(entry["locked"], where + ".locked");
    // The three values are checked together once the defaults are in place, so an entry that gives
    // only an amplitude is judged with the default frequency and offset.
    const std::string refusal = signalRefusal(signal.frequency, signal.amplitude, signal.offset);
    if (!refusal.empty()) {
        rejectRoundedToZero(entry, where, refusal);
        reject(where, refusal);
    }

    if (entry.contains("file")) {
        const Json& file = entry["file"];
        if (!file.is_string()) reject(where + ".file", std::string("must be a text, not ") + typeName(file));
        const std::string name = file.get<std::string>();
        // The system would end the name at the NUL and open another file.
        if (name.find('\0') != std::string::npos) reject(where + ".file", quotedExcerpt(name) + " holds a NUL character");
        // The type and the NUL check above apply even when this entry's recordings are not wanted;
        // only the reading is skipped, and recording stays null.
        if (read == nullptr) return signal;
        Outcome<RecordingContents> contents = (*read)(name);
        if (!contents) reject(where + ".file", contents.reason());
        // A reader that hands over values has parsed them already, so they are shared as they are.
        // Otherwise the text is parsed below, and a refusal there is prefixed with the recording's
        // name.
        if (contents->volts != nullptr) {
            signal.recording = std::move(contents->volts);
            return signal;
        }
        Outcome<std::vector<float>> recording = parseRecordedWave(contents->text);
        if (!recording) reject(where + ".file", quotedExcerpt(name) + ", " + recording.reason());
        signal.recording = std::make_shared<const std::vector<float>>(*std::move(recording));
    }
    return signal;
}

// A null model stands for the any-model entry. Its inputs cannot be checked against a channel
// count here, so applyEntry skips those the opened unit lacks.
ModelEntry parseModel(const Json& value, int64_t version, const DeviceDescriptor* model, const std::string& where,
                      const Readers* read) {
    const Json& object = objectAt(value, where);
    // A version 1 document that uses "clock" or "faults" is refused as having unknown keys, rather
    // than having them ignored.
    if (version == 1) {
        allowOnly(object, {"channels", "unplugged"}, where);
    } else {
        allowOnly(object, {"channels", "unplugged", "clock", "faults"}, where);
    }
    ModelEntry entry;
    if (object.contains("unplugged")) entry.unplugged = booleanAt(object["unplugged"], where + ".unplugged");
    if (object.contains("clock")) entry.clockRate = clockRateAt(object["clock"], where + ".clock");
    if (object.contains("faults")) entry.faults = faultPlanAt(object["faults"], where + ".faults");
    if (!object.contains("channels")) return entry;
    const std::string channelsWhere = where + ".channels";
    for (const auto& item : objectAt(object["channels"], channelsWhere).items()) {
        const std::string inputWhere = channelsWhere + "." + item.key();
        const std::optional<int32_t> input = codeOf(kInputNames, item.key());
        if (!input) {
            reject(channelsWhere, "unknown channel " + quotedExcerpt(item.key()) +
                                      " (allowed: " + listOf(kInputNames, std::size(kInputNames)) + ")");
        }
        // With two channels, "C" has code 2, and 2 < 2 fails, so the refusal says that the model
        // has 2 channels.
        if (model != nullptr && !hasInput(*model, *input)) {
            reject(inputWhere, *input == kExternalInput
                                   ? std::string(model->name) + " has no external trigger input"
                                   : std::string(model->name) + " has " + std::to_string(model->channelCount) +
                                         (model->channelCount == 1 ? " channel" : " channels"));
        }
        entry.inputs.push_back(parseInput(item.value(), *input, version, inputWhere, read));
    }
    return entry;
}

Scenario parseDocument(const Json& document, const Readers& read, std::string_view modelInUse) {
    const Json& root = objectAt(document, "the scenario");
    allowOnly(root, {"version", "seed", "models"}, "the scenario");
    if (!root.contains("version")) reject("the scenario", "has no \"version\"");
    const Json& version = root["version"];
    // The type test must come first, since get<int64_t> throws on a text. A version written 1.0 is
    // a floating-point number and is refused as well.
    if (!version.is_number_integer() || version.get<int64_t>() < 1 || version.get<int64_t>() > kScenarioVersion) {
        reject("version", excerptOf(version) + " is not a known version (allowed: 1 to " +
                              std::to_string(kScenarioVersion) + ")");
    }
    Scenario scenario;
    if (root.contains("seed")) {
        const Json& seed = root["seed"];
        // The JSON reader marks a whole number as unsigned only when it has no minus sign and fits
        // 64 bits, so -1, 1.0 and 2^64 all end here.
        if (!seed.is_number_unsigned()) {
            // Only a minus sign makes a whole 0 signed: "-0" would read as "0".
            const bool minusZero = seed.is_number_integer() && seed.get<int64_t>() == 0;
            reject("seed", (minusZero ? std::string("-0") : excerptOf(seed)) + " is not a whole number from 0 to " +
                               std::to_string(std::numeric_limits<uint64_t>::max()) +
                               (minusZero ? " (it has a minus sign)" : ""));
        }
        scenario.seed = seed.get<uint64_t>();
    }
    if (root.contains("models")) {
        const Json& models = objectAt(root["models"], "models");
        // The entry whose recordings are read: every one without a model in use.
        const std::string serving(modelInUse.empty() || models.contains(modelInUse) ? modelInUse : kAnyModel);
        for (const auto& item : models.items()) {
            const std::string where = "models." + item.key();
            const DeviceDescriptor* model = modelNamed(item.key());
            if (model == nullptr && item.key() != kAnyModel) {
                // Keys are exact, as JSON's are; a near miss in case says so.
                const std::string meant = sameNameInOtherCase(item.key());
                if (!meant.empty())
                    reject("models", "unknown model " + quotedExcerpt(item.key()) +
                                         ": model names are written exactly as \"" + meant + "\"");
                reject("models", "unknown model " + quotedExcerpt(item.key()) + " (allowed: " + modelList() + ")");
            }
            // The other entries are still parsed in full, so a mistake in one of them refuses the
            // document whichever model is in use.
            const bool reads = modelInUse.empty() || item.key() == serving;
            scenario.models.emplace(item.key(), parseModel(item.value(), version.get<int64_t>(), model, where,
                                                           reads ? &read : nullptr));
        }
    }
    return scenario;
}

}  // namespace

// Channel numbers start at 0, so a model with two channels has inputs 0 and 1; the external input
// depends on hasExtTrigger alone, not on the count.
bool hasInput(const DeviceDescriptor& model, int32_t input) {
    return input == kExternalInput ? model.hasExtTrigger != 0 : input < model.channelCount;
}

// The model's own entry replaces the any-model one entirely; nothing is merged from the two. The
// pointer leads into the models map, so it is valid only as long as this Scenario and that entry
// exist. A null result means that no entry serves the model.
const ModelEntry* Scenario::entryFor(std::string_view modelName) const {
    auto found = models.find(modelName);
    if (found == models.end()) found = models.find(std::string_view(kAnyModel));
    return found == models.end() ? nullptr : &found->second;
}

Outcome<Scenario> parseScenario(std::string_view document, const RecordingReader& readRecording,
                                std::string_view modelInUse) noexcept {
    // A local reader is enough, although it is passed on by reference, because the parse is
    // finished before this function returns.
    const CaptureReader refuse = [](const std::string&, const TraceChoice&) -> Outcome<std::shared_ptr<const TimedTrace>> {
        return Failure{"timed recordings are read only from a scenario file"};
    };
    return parseScenario(document, readRecording, refuse, modelInUse);
}

Outcome<Scenario> parseScenario(std::string_view document, const RecordingReader& readRecording,
                                const CaptureReader& readCapture, std::string_view modelInUse) noexcept {
    // The function is noexcept, so an exception that got past these handlers would end the
    // process. That includes whatever the caller's readers throw.
    try {
        // Checked before any parsing, so an oversized text costs no parsing work; a document of
        // exactly 16777216 bytes is still accepted.
        if (document.size() > kMaxScenarioBytes) {
            return Failure{"the scenario is larger than " + std::to_string(kMaxScenarioBytes) + " bytes"};
        }
        Json parsed;
        std::string error;
        if (!readJsonDocument(document, parsed, error)) return Failure{std::move(error)};
        return parseDocument(parsed, Readers{&readRecording, &readCapture}, modelInUse);
    } catch (const Refusal& refusal) {
        return Failure{refusal.reason};
    } catch (const std::bad_alloc&) {
        return Failure{"out of memory while reading the scenario"};
    } catch (const std::exception& error) {
        return Failure{std::string("the scenario cannot be read: ") + error.what()};
    } catch (...) {
        return Failure{"the scenario cannot be read"};
    }
}

}  // namespace emulon::scenario
