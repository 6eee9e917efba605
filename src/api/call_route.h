// The one route of every exported function: a guard that lets no exception
// out (a caught failure returns 0), the trace line while the trace is on,
// and for a function that names a unit one lookup of its handle, the seam
// (api/unit_seam.h) and one forward to the unit's operation.
//
// An export hands its parameters over once, through EMULON_ARGUMENTS: the
// same list is passed on and, spelled out by the preprocessor, names the
// values in the trace line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "api/unit_seam.h"
#include "api/unit_table.h"
#include "platform/tick.h"
#include "scenario/runtime/call_delay.h"
#include "trace/call_trace.h"
#include "trace/refusal.h"

// "a, b, c", a, b, c: the parameters' names, then the parameters.
#define EMULON_ARGUMENTS(...) #__VA_ARGS__, __VA_ARGS__

namespace emulon::api {

// The names of a list that EMULON_ARGUMENTS spelled out, split at its commas.
template <std::size_t Count>
class ArgumentNames {
public:
    explicit ArgumentNames(const char* list) noexcept {
        const std::size_t length = std::min(std::strlen(list), sizeof text_ - 1);
        std::memcpy(text_, list, length);
        text_[length] = '\0';
        char* next = text_;
        for (const char*& name : names_) {
            while (*next == ' ') ++next;
            name = next;
            while (*next != ',' && *next != '\0') ++next;
            if (*next == ',') *next++ = '\0';
        }
    }
    const char* operator[](std::size_t index) const noexcept { return names_[index]; }

private:
    char text_[256];
    const char* names_[Count];
};

// Runs body; any exception becomes the failure result 0.
template <typename Result, typename Body>
Result guarded(Body& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        refuse("out of memory");
    } catch (const std::exception& error) {
        refuse("an internal failure: %s", error.what());
    } catch (...) {
        refuse("an internal failure");
    }
    return Result{0};
}

// Runs body as guarded() does. With the trace on, writes the call's line
// with the named values; while it is off, or the line is not wanted, they
// are not even gathered.
template <typename Body, typename... Values>
auto traced(ExportedFunction function, Body&& body, const char* names, const Values&... values) noexcept {
    using Result = decltype(body());
    if (!trace::active()) return guarded<Result>(body);
    const trace::CallReason reason;
    const uint32_t tick = platform::tickCount();
    scenario::takeDelayedMs();  // a delay noted while the trace was off is not this call's
    const Result result = guarded<Result>(body);
    const uint32_t delayedMs = scenario::takeDelayedMs();
    if (!trace::writesLine(result, reason)) return result;
    const ArgumentNames<sizeof...(Values)> name(names);
    std::size_t index = 0;
    trace::writeCall(nameOf(function).data(), {trace::Argument(name[index++], values)...}, result, tick, reason,
                     delayedMs);
    return result;
}

// The operation between the seam's two calls, when a hook is set.
template <typename Result, typename Operation>
Result throughHook(const UnitCall& call, EmulonObject& unit, Operation&& operation) {
    UnitCallHook* hook = unitCallHook();
    if (hook == nullptr) return operation();
    if (!hook->before(call, unit)) return Result{0};
    return static_cast<Result>(hook->after(call, operation()));
}

// An export that needs no unit: operation(values...).
template <typename Operation, typename... Values>
auto call(ExportedFunction function, Operation&& operation, const char* names, const Values&... values) noexcept {
    return traced(
        function, [&] { return std::invoke(operation, values...); }, names, values...);
}

// A read on the unit of handle: read(unit), or 0 when the handle names no
// open unit. The seam sees the read's buffers; the values are traced.
template <typename Read, typename... Values>
auto onUnitReading(const ReadBuffers* buffers, ExportedFunction function, Read&& read, const char* names,
                   int16_t handle, const Values&... values) noexcept {
    using Result = std::invoke_result_t<Read&, EmulonObject&>;
    return traced(
        function,
        [&]() -> Result {
            EmulonObject* unit = unitTable().findOrRefuse(handle);
            if (unit == nullptr) return Result{0};
            return throughHook<Result>(UnitCall{function, handle, buffers}, *unit, [&] { return read(*unit); });
        },
        names, handle, values...);
}

// An export on the unit of handle: operation(unit, values...), or 0 when
// the handle names no open unit.
template <typename Operation, typename... Values>
auto onUnit(ExportedFunction function, Operation&& operation, const char* names, int16_t handle,
            const Values&... values) noexcept {
    return onUnitReading(
        nullptr, function, [&](EmulonObject& unit) { return std::invoke(operation, unit, values...); }, names, handle,
        values...);
}

// An export that names a unit it may do without: operation(unit or nullptr,
// handle, values...); the operation refuses a missing unit where it needs one.
template <typename Operation, typename... Values>
auto onUnitIfOpen(ExportedFunction function, Operation&& operation, const char* names, int16_t handle,
                  const Values&... values) noexcept {
    using Result = std::invoke_result_t<Operation&, EmulonObject*, int16_t, const Values&...>;
    return traced(
        function,
        [&]() -> Result {
            EmulonObject* unit = unitTable().find(handle);
            if (unit == nullptr) return std::invoke(operation, nullptr, handle, values...);
            return throughHook<Result>(UnitCall{function, handle, nullptr}, *unit,
                                       [&] { return std::invoke(operation, unit, handle, values...); });
        },
        names, handle, values...);
}

}  // namespace emulon::api
