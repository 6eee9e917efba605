// libFuzzer harness: an input is a scenario document, then, after each NUL
// byte, the text of one recording file, which the document names by its
// position ("0", "1", ...). Every recording is also parsed on its own, and
// the whole input, NUL bytes and all, as a document that must be refused.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Emulon.h"
#include "catalogue/device_catalogue.h"
#include "instrument/emulon_object.h"
#include "instrument/range_table.h"
#include "scenario/json_document.h"
#include "scenario/recorded_wave.h"
#include "scenario/runtime/scenario_apply.h"
#include "scenario/scenario.h"
#include "signal/wave_type.h"
#include "support/fake_tick.h"

namespace emulon::fuzz {
namespace {

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "\nscenario fault: %s\n", what.c_str());
    std::abort();
}

// The recording files of an input, each in a string of its own size, so
// that a read past one is a read past an allocation.
std::vector<std::string> recordingFiles(std::string_view rest) {
    std::vector<std::string> files;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        files.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return files;
}

scenario::RecordingReader readerOf(const std::vector<std::string>& files) {
    return [&files](const std::string& name) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            using Read = scenario::Outcome<scenario::RecordingContents>;
            if (name == std::to_string(i)) return Read(scenario::RecordingContents{files[i], nullptr});
        }
        return scenario::Outcome<scenario::RecordingContents>(scenario::Failure{"\"" + name + "\" does not exist"});
    };
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The deepest nesting of objects and arrays in a text, outside its strings.
std::size_t nestingDepth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// A parse either gives a scenario or a short reason; nothing nested deeper
// than the limit is taken, and a refusal for depth is one for a deep text.
void checkParse(const scenario::Outcome<scenario::Scenario>& result, const std::string& document) {
    if (!result && result.reason().empty()) fault("a parse gave no scenario and no reason");
    // Excerpts and cut paths keep every reason to a line.
    constexpr std::size_t kLongestReason = 512;
    if (result.reason().size() > kLongestReason) {
        fault("a reason of " + std::to_string(result.reason().size()) + " bytes: " + result.reason());
    }
    const std::size_t depth = nestingDepth(document);
    if (result && depth > scenario::kMaxNestingDepth) fault("a document nested too deep was taken");
    const std::string tooDeep = "nests deeper than " + std::to_string(scenario::kMaxNestingDepth) + " levels";
    if (endsWith(result.reason(), tooDeep) && depth <= scenario::kMaxNestingDepth) {
        fault("a document within the nesting limit was refused for its depth: " + result.reason());
    }
}

// A recording that parses holds finite single-precision values, which read
// back exactly from their shortest decimal form; one that does not names a line.
void checkRecording(const std::string& text) {
    const scenario::Outcome<std::vector<float>> result = scenario::parseRecordedWave(text);
    if (!result) {
        if (result.reason().rfind("line ", 0) != 0 && result.reason() != "the recording holds no value") {
            fault("a recording was refused without its line: " + result.reason());
        }
        return;
    }
    if (result->empty() || result->size() > static_cast<std::size_t>(scenario::kMaxRecordedValues)) {
        fault("a recording of " + std::to_string(result->size()) + " values was accepted");
    }
    std::string written;
    for (const float volts : *result) {
        if (!std::isfinite(volts)) fault("a recording kept a value that is not finite");
        char number[32];
        std::snprintf(number, sizeof number, "%.9g\n", volts);
        written += number;
    }
    const scenario::Outcome<std::vector<float>> again = scenario::parseRecordedWave(written);
    if (!again || *again != *result) fault("a recording did not read back from its own values");
}

// Opens a unit of the model at index, applies the entry as an open would and
// checks that every input it names for the model now carries that signal;
// then streams a little from every channel.
void checkApplied(const scenario::ModelEntry& entry, int32_t index) {
    EmulonObject unit(index);
    scenario::applyEntry(entry, unit);
    // The checks below move a fake tick by the samples they want: in real time.
    unit.clock().setRate(1.0);
    const DeviceDescriptor& model = unit.descriptor();
    for (const scenario::InputSignal& input : entry.inputs) {
        if (!scenario::hasInput(model, input.input)) continue;
        const int32_t sourceIndex = input.input == scenario::kExternalInput ? model.channelCount : input.input;
        const SignalGenerator& source = *unit.signalSource(sourceIndex);
        const std::string where = std::string(model.name) + " input " + std::to_string(input.input);
        const bool replays = input.recording != nullptr;
        if (!source.on() || source.frequency() != input.frequency || source.amplitude() != input.amplitude ||
            source.waveType() != input.waveType || source.locked() != input.locked || source.replaying() != replays) {
            fault(where + " does not carry the signal of the scenario");
        }
        // Stored waves and recordings take their own mean as offset.
        if (!replays && !isStoredWave(input.waveType) && source.offset() != input.offset) {
            fault(where + " does not carry the offset of the scenario");
        }
    }
    for (int16_t c = 0; c < model.channelCount; ++c) {
        for (int16_t range = kRangeCount - 1; range >= 0 && unit.setChannel(c, 1, 1, range) == 0; --range) {
        }
    }
    testing::FakeTick tick;
    constexpr int32_t kSamples = 64;
    if (unit.runStreaming(1, 0) != 1) fault("a unit with a scenario did not stream");
    tick.advance(kSamples);
    std::vector<int16_t> channels[kMaxChannels];
    int16_t* buffers[kMaxChannels] = {};
    for (int32_t c = 0; c < model.channelCount; ++c) {
        channels[c].resize(kSamples);
        buffers[c] = channels[c].data();
    }
    if (unit.getTimesAndValues(ReadBuffers{nullptr, buffers, nullptr, kSamples}, 0) != kSamples) {
        fault(std::string(model.name) + " with a scenario streamed too few samples");
    }
    // The trigger search over a recording: a block triggered on it completes
    // once its pass has ended, by the crossing or by the auto-trigger time.
    for (const scenario::InputSignal& input : entry.inputs) {
        if (input.recording == nullptr || !scenario::hasInput(model, input.input)) continue;
        const int32_t sourceIndex = input.input == scenario::kExternalInput ? model.channelCount : input.input;
        constexpr int16_t kAutoTriggerMs = 100;
        // A channel's trigger code is its number; the external input's equals kExternalInput.
        if (unit.setTrigger(static_cast<int16_t>(input.input), 0, EMULON_RISING, 0, kAutoTriggerMs) != 1) {
            fault(std::string(model.name) + " refused a trigger on a recorded input");
        }
        int32_t durationNs = 0;
        int16_t timebase = 0;
        while (timebase < model.timebaseCount && unit.runBlock(kSamples, timebase, 1, &durationNs) != 1) ++timebase;
        if (timebase == model.timebaseCount) fault(std::string(model.name) + " took no block of 64 samples");
        tick.advance(static_cast<uint32_t>(durationNs / 1000000) + 10);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (unit.signalSource(sourceIndex)->armed()) {
            if (std::chrono::steady_clock::now() > deadline) fault("a trigger search over a recording did not end");
            std::this_thread::yield();
        }
        if (unit.ready() == 0) {
            tick.advance(kAutoTriggerMs + 1);
            if (unit.ready() == 0) fault("a block triggered on a recording was not ready after its auto-trigger time");
        }
        if (unit.getTimesAndValues(ReadBuffers{nullptr, buffers, nullptr, kSamples}, 0) != kSamples) {
            fault(std::string(model.name) + " read too few samples of a block triggered on a recording");
        }
        break;
    }
}

}  // namespace
}  // namespace emulon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace emulon;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\0');
    // The document in an allocation of its own size, as the recordings.
    const std::string document(input.substr(0, end));
    const std::vector<std::string> files =
        fuzz::recordingFiles(end == std::string_view::npos ? std::string_view() : input.substr(end + 1));
    for (const std::string& file : files) fuzz::checkRecording(file);

    // The whole input as a document: a NUL byte ends nothing silently.
    if (end != std::string_view::npos) {
        const scenario::Outcome<scenario::Scenario> whole = scenario::parseScenario(input, fuzz::readerOf(files));
        if (whole || !fuzz::endsWith(whole.reason(), ": a NUL byte")) {
            fuzz::fault("a document with a NUL byte was not refused for it: " + whole.reason());
        }
    }
    const scenario::Outcome<scenario::Scenario> result = scenario::parseScenario(document, fuzz::readerOf(files));
    fuzz::checkParse(result, document);
    if (!result) return 0;
    const DeviceCatalogue& catalogue = DeviceCatalogue::instance();
    for (int32_t index = 0; index < catalogue.size(); ++index) {
        const scenario::ModelEntry* entry = result->entryFor(catalogue.at(index).name);
        if (entry != nullptr && !entry->unplugged) fuzz::checkApplied(*entry, index);
    }
    return 0;
}
