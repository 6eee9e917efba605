/*
 * Checks each driver call from outside: what it left in the trace, and what it did to the units. A
 * caller first builds a UnitsBefore, which copies the observable state of every open unit, then
 * makes the call between startTracingCall and expectTracedCall, and last compares the units with
 * the copies. OpenHandles supplies the handles that ought to be open. Broken expectations end in
 * fault, which aborts the process, so code after a failed check can rely on the condition it
 * tested.
 */
#include "call_checks.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "api/unit_table.h"
#include "trace/call_trace.h"

namespace emulon::fuzz {

void fault(const std::string& call, const std::string& what) {
    std::fprintf(stderr, "\ncall-sequence fault: %s %s\n", call.c_str(), what.c_str());
    std::abort();
}

std::string describeCall(const char* name, std::initializer_list<double> arguments) {
    std::string text = std::string(name) + "(";
    const char* separator = "";
    for (const double argument : arguments) {
        char number[32];
        // Nine significant digits are enough to tell any two float values apart.
        std::snprintf(number, sizeof number, "%.9g", argument);
        text += separator;
        text += number;
        separator = ", ";
    }
    return text + ")";
}

namespace {

// A file of this process's own, removed when it ends.
class TraceFile {
public:
    TraceFile()
        : path_(std::filesystem::temp_directory_path() /
                ("emulon-call-sequence-trace-" + std::to_string(std::random_device{}()))) {}
    ~TraceFile() {
        // Tracing has to end before its file is removed, and the error_code overload keeps a
        // failed removal from throwing out of a destructor.
        trace::restartForTesting(nullptr);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const TraceFile& traceFile() {
    static const TraceFile file;
    return file;
}

}  // namespace

void startTracingCall() {
    // The temporary stream creates or empties the file and closes it at once, so lines of an
    // earlier call cannot be counted for this one.
    std::ofstream(traceFile().path(), std::ios::trunc);
    trace::restartForTesting(traceFile().path().string().c_str());
}

void expectTracedCall(const std::string& description, int64_t result) {
    // Tracing ends before the file is read, which also keeps the observations that follow out of
    // it.
    trace::restartForTesting(nullptr);
    std::ifstream file(traceFile().path());
    std::string line, extra;
    if (!std::getline(file, line)) fault(description, "left no line in the trace");
    if (std::getline(file, extra)) fault(description, "left more than one line in the trace");
    // With exceptions off, a malformed line gives a discarded value, which the check below turns
    // into a fault.
    const auto traced = nlohmann::json::parse(line, nullptr, false);
    // "EmulonStop(3)" gives "EmulonStop".
    const std::string function = description.substr(0, description.find('('));
    if (traced.is_discarded() || !traced.is_object()) fault(description, "left a trace line that is no JSON object");
    if (traced.value("function", "") != function || traced.value("result", int64_t{-1}) != result) {
        fault(description, "was traced as " + line);
    }
    if (result == 0 && !traced.contains("reason")) fault(description, "was traced without the reason for its 0");
}

int16_t OpenHandles::lowestFree() const {
    // Handles start at 1 and slot 0 stays unused: with 1 and 3 open the answer is 2.
    for (int16_t handle = 1; handle <= EMULON_MAX_UNITS; ++handle) {
        if (!open_[handle]) return handle;
    }
    return 0;
}

UnitsBefore::UnitsBefore(const std::string& call, const OpenHandles& handles) {
    for (int16_t handle = 1; handle <= EMULON_MAX_UNITS; ++handle) {
        EmulonObject* unit = unitTable().find(handle);
        // Catches both directions: a unit under a handle that should be closed, and an open handle
        // without a unit.
        if ((unit != nullptr) != handles.isOpen(handle)) {
            fault(call, "found the unit table out of step at handle " + std::to_string(handle));
        }
        if (unit != nullptr) units_[handle].emplace(handle, *unit);
    }
}

void UnitsBefore::expectOthersUnchanged(const std::string& call, const OpenHandles& handles, int16_t except) const {
    for (int16_t handle = 1; handle <= EMULON_MAX_UNITS; ++handle) {
        if (handle == except || !handles.isOpen(handle) || !units_[handle]) continue;
        expectUnit(call, handle, *units_[handle]);
    }
}

// Answers without faulting, for callers that accept more than one state.
bool UnitsBefore::unitIs(int16_t handle, const UnitObservation& expected) {
    EmulonObject* unit = unitTable().find(handle);
    return unit != nullptr && UnitObservation(handle, *unit).differenceFrom(expected).empty();
}

void UnitsBefore::expectUnit(const std::string& call, int16_t handle, const UnitObservation& expected) {
    EmulonObject* unit = unitTable().find(handle);
    if (unit == nullptr) fault(call, "closed unit " + std::to_string(handle));
    const std::string difference = UnitObservation(handle, *unit).differenceFrom(expected);
    if (!difference.empty()) fault(call, "changed the " + difference + " of unit " + std::to_string(handle));
}

}  // namespace emulon::fuzz
