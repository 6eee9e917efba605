// The names of the panel's modes and states, as the API spells them.
#include "panel_instrument.h"

namespace emulon::panel {

namespace {

// One table serves both directions, runModeName and runModeNamed, so an entry added here is at
// once written and understood.
struct ModeName {
    RunMode mode;
    const char* name;
};
constexpr ModeName kModeNames[] = {
    {RunMode::Stop, "stop"}, {RunMode::Run, "run"}, {RunMode::Single, "single"}, {RunMode::Stream, "stream"}};

struct TriggerModeName {
    TriggerMode mode;
    const char* name;
};
constexpr TriggerModeName kTriggerModeNames[] = {{TriggerMode::Auto, "auto"}, {TriggerMode::Normal, "normal"}};

}  // namespace

// A mode without an entry gives an empty string, not null, so callers such as captureJson can put
// the result straight into JSON.
const char* runModeName(RunMode mode) {
    for (const auto& entry : kModeNames)
        if (entry.mode == mode) return entry.name;
    return "";
}

// The match is exact, case included, so "Run" is not found. An unknown name gives nullopt, which
// leaves the answer to the caller.
std::optional<RunMode> runModeNamed(const std::string& name) {
    for (const auto& entry : kModeNames)
        if (name == entry.name) return entry.mode;
    return std::nullopt;
}

const char* triggerModeName(TriggerMode mode) {
    for (const auto& entry : kTriggerModeNames)
        if (entry.mode == mode) return entry.name;
    return "";
}

std::optional<TriggerMode> triggerModeNamed(const std::string& name) {
    for (const auto& entry : kTriggerModeNames)
        if (name == entry.name) return entry.mode;
    return std::nullopt;
}

// With no default label, compilers that warn about unhandled enumerators can point out a state
// added without a name. The return after the switch covers values outside the enum's list.
const char* runStateName(RunState state) {
    switch (state) {
        case RunState::Armed:
            return "armed";
        case RunState::Triggered:
            return "triggered";
        case RunState::Auto:
            return "auto";
        case RunState::Stopped:
            return "stopped";
        case RunState::Stream:
            return "stream";
    }
    return "";
}

const char* startName(Start start) {
    switch (start) {
        case Start::Free:
            return "free";
        case Start::Triggered:
            return "triggered";
        case Start::Auto:
            return "auto";
        case Start::Stream:
            return "stream";
    }
    return "";
}

}  // namespace emulon::panel
