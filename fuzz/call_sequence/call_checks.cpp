#include "call_checks.h"

#include <cstdio>
#include <cstdlib>

#include "api/unit_table.h"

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
        std::snprintf(number, sizeof number, "%.9g", argument);
        text += separator;
        text += number;
        separator = ", ";
    }
    return text + ")";
}

int16_t OpenHandles::lowestFree() const {
    for (int16_t handle = 1; handle <= EMULON_MAX_UNITS; ++handle) {
        if (!open_[handle]) return handle;
    }
    return 0;
}

UnitsBefore::UnitsBefore(const std::string& call, const OpenHandles& handles) {
    for (int16_t handle = 1; handle <= EMULON_MAX_UNITS; ++handle) {
        EmulonObject* unit = unitTable().find(handle);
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

void UnitsBefore::expectUnit(const std::string& call, int16_t handle, const UnitObservation& expected) {
    EmulonObject* unit = unitTable().find(handle);
    if (unit == nullptr) fault(call, "closed unit " + std::to_string(handle));
    const std::string difference = UnitObservation(handle, *unit).differenceFrom(expected);
    if (!difference.empty()) fault(call, "changed the " + difference + " of unit " + std::to_string(handle));
}

}  // namespace emulon::fuzz
