// The invariants every call of a sequence must keep, checked against the
// units as they were just before the call.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "Emulon.h"
#include "unit_observation.h"

namespace emulon::fuzz {

// Far above any call's time on a loaded machine, far below a hang.
constexpr std::chrono::seconds kCallBound{20};

// Reports a broken invariant and ends the run, so the fuzzer keeps the input.
[[noreturn]] void fault(const std::string& call, const std::string& what);

// "EmulonSetChannel(1, 0, 1, 1, 7)": the call as a fault report names it.
std::string describeCall(const char* name, std::initializer_list<double> arguments);

// Which handles are open, as the sequence so far implies.
class OpenHandles {
public:
    bool isOpen(int16_t handle) const { return handle >= 1 && handle <= EMULON_MAX_UNITS && open_[handle]; }
    // The handle the next successful open must return, or 0 when all are taken.
    int16_t lowestFree() const;
    void mark(int16_t handle, bool open) { open_[handle] = open; }

private:
    std::array<bool, EMULON_MAX_UNITS + 1> open_{};
};

// Every open unit as observed before a call; also checks that the unit table
// holds exactly the handles that should be open.
class UnitsBefore {
public:
    UnitsBefore(const std::string& call, const OpenHandles& handles);

    const std::optional<UnitObservation>& unit(int16_t handle) const { return units_[handle]; }

    // Every unit but `except` must be as it was (0 compares them all).
    void expectOthersUnchanged(const std::string& call, const OpenHandles& handles, int16_t except) const;
    // The unit of handle must now equal `expected`.
    static void expectUnit(const std::string& call, int16_t handle, const UnitObservation& expected);
    static bool unitIs(int16_t handle, const UnitObservation& expected);

private:
    std::array<std::optional<UnitObservation>, EMULON_MAX_UNITS + 1> units_;
};

// The call trace, switched on around each call of the sequence only (the
// observations between them would swamp it): every call must leave one line
// that names its function and result, with a reason when that is 0.
void startTracingCall();
void expectTracedCall(const std::string& description, int64_t result);

// Runs call, the single exported call that description names, and fails the
// run when it takes longer than kCallBound or is missing from the trace.
template <typename Call>
auto withinBound(const std::string& description, Call&& call) {
    startTracingCall();
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    if (std::chrono::steady_clock::now() - start > kCallBound) fault(description, "did not return within the bound");
    expectTracedCall(description, result);
    return result;
}

}  // namespace emulon::fuzz
