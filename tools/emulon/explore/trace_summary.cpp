/*
 * Turns the lines of a growing trace file into call counts and timings. TraceFollower reads the
 * file in pieces, joins them into whole lines and hands each to TraceSummary::addLine, which
 * credits the call to the unit last opened under its handle. Timings come from pairing a start
 * call with a later one through pending_, which shares its indexes with units_. Lines must arrive
 * in call order, since handles, streams and blocks are tracked as state; byModel() then folds the
 * units together.
 */
#include "trace_summary.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "catalogue/device_catalogue.h"

namespace emulon::explore {

namespace {

constexpr const char kInjected[] = "injected fault:";

// An index outside the catalogue gives an empty name, which also covers the -1 that
// integerArgument returns for a missing argument.
std::string modelAt(long long index) {
    const auto& catalogue = DeviceCatalogue::instance();
    if (index < 0 || index >= catalogue.size()) return {};
    return catalogue.at(static_cast<int32_t>(index)).name;
}

long long integerArgument(const nlohmann::json& line, const char* name) {
    const auto arguments = line.find("arguments");
    if (arguments == line.end() || !arguments->is_object()) return -1;
    const auto value = arguments->find(name);
    return value != arguments->end() && value->is_number_integer() ? value->get<long long>() : -1;
}

void keepMost(double& most, double value) { most = std::max(most, value); }

}  // namespace

// Does nothing unless a stream is running, so a stop followed by a close measures the stream once.
// The unsigned subtraction stays right when the tick wraps: from 4294967290 to 5 is 11 ms.
void TraceSummary::endStream(std::size_t unit, uint32_t tick) {
    Pending& pending = pending_[unit];
    if (!pending.streaming) return;
    pending.streaming = false;
    keepMost(longestStreamMs_[units_[unit].model], static_cast<double>(tick - pending.streamTick));
}

void TraceSummary::addLine(const std::string& text) {
    // With exceptions off, text that is no JSON parses to a discarded value, which fails the
    // object test below.
    const auto line = nlohmann::json::parse(text, nullptr, false);
    if (!line.is_object() || !line.contains("function") || !line["function"].is_string()) return;
    const std::string function = line["function"].get<std::string>();
    const long long result = line.value("result", 0LL);
    const uint32_t tick = line.value("tick", 0u);
    ++totalCalls_;
    // Tested before this line can set faultSeen_, so the first faulted call is not counted as
    // coming after itself.
    if (faultSeen_) ++callsAfterFault_;
    const auto reason = line.find("reason");
    const bool injected = reason != line.end() && reason->is_string() &&
                          reason->get_ref<const std::string&>().rfind(kInjected, 0) == 0;
    if (injected || line.contains("delayed_ms")) faultSeen_ = true;

    if (function == "EmulonGetEmulatedDevices") {
        ++listings_;
        return;
    }
    // Failed opens count for the model too, but only a positive result creates a unit.
    if (function == "EmulonOpenUnit") {
        const std::string model = modelAt(integerArgument(line, "deviceIndex"));
        ++opensByModel_[model];
        if (result > 0) {
            // A handle may be listed again while an earlier unit under it is still open; the
            // newest, at the back, then receives the calls.
            openByHandle_[static_cast<int>(result)].push_back(units_.size());
            units_.push_back({model, {{function, 1}}, 0, false});
            pending_.emplace_back();
        }
        return;
    }
    // Calls whose handle matches no open unit stay in the totals but are credited to no unit.
    const auto handle = openByHandle_.find(static_cast<int>(integerArgument(line, "handle")));
    if (handle == openByHandle_.end() || handle->second.empty()) return;
    const std::size_t unit = handle->second.back();
    UnitCalls& calls = units_[unit];
    ++calls.calls[function];
    Pending& pending = pending_[unit];
    if (function == "EmulonRunBlock" && result != 0) {
        ++calls.captures;
        pending.blockRunning = true;
        pending.blockTick = tick;
    } else if (function == "EmulonRunStreaming" && result != 0) {
        ++calls.captures;
        pending.streaming = true;
        pending.streamTick = tick;
    } else if (function == "EmulonReady" && result != 0 && pending.blockRunning) {
        // Cleared at the first non-zero answer, so further polls of the same block do not lengthen
        // the wait.
        pending.blockRunning = false;
        keepMost(longestWaitMs_[calls.model], static_cast<double>(tick - pending.blockTick));
    } else if (function == "EmulonStop") {
        endStream(unit, tick);
        // A block stopped before it was ready leaves no wait time.
        pending.blockRunning = false;
    } else if (function == "EmulonCloseUnit" && (result != 0 || injected)) {
        // A close the fault refused was still the program's attempt to close.
        endStream(unit, tick);
        calls.closed = true;
        handle->second.pop_back();
    }
}

int TraceSummary::unitsLeftOpen() const {
    return static_cast<int>(std::count_if(units_.begin(), units_.end(), [](const UnitCalls& unit) { return !unit.closed; }));
}

// Opens are summed per model, while other functions take the highest count of a single unit: two
// units that ran 3 and 5 blocks give 2 opens and 5 EmulonRunBlock calls.
std::map<std::string, ModelCalls> TraceSummary::byModel() const {
    std::map<std::string, ModelCalls> models;
    for (const auto& [model, opens] : opensByModel_) models[model].mostCalls["EmulonOpenUnit"] = opens;
    if (listings_ > 0) models[""].mostCalls["EmulonGetEmulatedDevices"] = listings_;
    for (const UnitCalls& unit : units_) {
        ModelCalls& model = models[unit.model];
        for (const auto& [function, count] : unit.calls) {
            if (function == "EmulonOpenUnit") continue;
            long long& most = model.mostCalls[function];
            most = std::max(most, count);
        }
        model.mostCaptures = std::max(model.mostCaptures, unit.captures);
        if (unit.calls.count("EmulonRunBlock") != 0) model.ranBlock = true;
    }
    for (const auto& [model, wait] : longestWaitMs_) models[model].longestWaitMs = wait;
    for (const auto& [model, length] : longestStreamMs_) models[model].longestStreamMs = length;
    return models;
}

TraceFollower::~TraceFollower() {
    if (file_ != nullptr) std::fclose(file_);
}

void TraceFollower::step(std::size_t maxBytes) {
    // The driver creates the file at its first call.
    if (file_ == nullptr && (file_ = std::fopen(path_.c_str(), "rb")) == nullptr) return;
    char block[16384];
    std::size_t read = 0;
    while (read < maxBytes) {
        const std::size_t got = std::fread(block, 1, std::min(sizeof block, maxBytes - read), file_);
        if (got == 0) break;
        read += got;
        std::size_t start = 0;
        for (std::size_t i = 0; i < got; ++i) {
            if (block[i] != '\n') continue;
            partial_.append(block + start, i - start);
            summary_.addLine(partial_);
            partial_.clear();
            start = i + 1;
        }
        // Keeps the unfinished tail, to be completed by the next block or the next step.
        partial_.append(block + start, got - start);
        // The driver's lines are at most 4 KiB; a longer one is no line of its.
        if (partial_.size() > 65536) partial_.clear();
    }
    // Reaching the end sets a sticky end-of-file mark; without clearing it, a later step might not
    // see what was appended.
    std::clearerr(file_);
}

void TraceFollower::finish() {
    step(SIZE_MAX);
    // The last line may lack its newline, so what remains is taken as a line.
    if (!partial_.empty()) summary_.addLine(partial_);
    partial_.clear();
}

}  // namespace emulon::explore
