#include "scenario/fault_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include "scenario/json_document.h"

namespace emulon::scenario {

namespace {

// Used for the message in addFault only; the key list and the comparisons there repeat these names
// and must change with them.
constexpr const char* kFaultKinds[] = {"unplug", "fail", "delay", "ready", "drop"};

// Stream formatting drops trailing zeros, giving 60000 where std::to_string gives 60000.000000,
// but keeps six significant digits: 2147483647 becomes 2.14748e+09.
std::string numberText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

double numberIn(const Json& value, double low, double high, const std::string& where, const char* unit) {
    if (!value.is_number()) reject(where, std::string("must be a number, not ") + typeName(value));
    const double number = value.get<double>();
    // Both bounds are allowed. Written as a negation, the test also refuses a NaN, for which both
    // comparisons are false.
    if (!(number >= low && number <= high)) {
        reject(where, value.dump() + " is outside " + numberText(low) + ".." + numberText(high) + unit);
    }
    return number;
}

double durationAt(const Json& value, const std::string& where) { return numberIn(value, 0.0, kMaxFaultMs, where, " ms"); }

uint64_t positiveWholeAt(const Json& value, const std::string& where) {
    // The JSON library stores a whole number as unsigned only when it is written without sign,
    // fraction or exponent, so -1 and 2.0 are refused by the type test and 0 by the comparison.
    if (!value.is_number_unsigned() || value.get<uint64_t>() < 1) {
        reject(where, excerptOf(value) + " is not a whole number from 1");
    }
    return value.get<uint64_t>();
}

// The check must come first: operator[] on a const object has undefined behaviour for a missing
// key. The result refers into object and lives no longer than it.
const Json& required(const Json& object, const char* key, const std::string& where) {
    if (!object.contains(key)) reject(where, std::string("has no \"") + key + "\"");
    return object[key];
}

// Exactly one of two alternatives; returns whether it is the first.
bool eitherOf(const Json& object, const char* first, const char* second, const std::string& where) {
    const bool hasFirst = object.contains(first);
    // The two are equal when both keys are present or both are missing, and either case is
    // refused.
    if (hasFirst == object.contains(second)) {
        reject(where, std::string("takes exactly one of \"") + first + "\" and \"" + second + "\"");
    }
    return hasFirst;
}

ExportedFunction functionAt(const Json& value, bool needsHandle, const std::string& where) {
    if (!value.is_string()) reject(where, std::string("must be a text, not ") + typeName(value));
    const std::string name = value.get<std::string>();
    const std::optional<ExportedFunction> function = exportedFunctionNamed(name);
    if (!function) reject(where, quotedExcerpt(name) + " is not an exported function");
    // failAt asks for a handle, so a function without one can be delayed but not made to fail.
    if (needsHandle && !takesHandle(*function)) reject(where, "\"" + name + "\" takes no unit handle");
    return *function;
}

UnplugFault unplugAt(const Json& object, const std::string& where) {
    allowOnly(object, {"after_ms", "after_captures"}, where);
    UnplugFault unplug;
    if (eitherOf(object, "after_ms", "after_captures", where)) {
        unplug.afterMs = numberIn(object["after_ms"], 0.0, kMaxUnplugAfterMs, where + ".after_ms", " ms");
    } else {
        unplug.afterCaptures = positiveWholeAt(object["after_captures"], where + ".after_captures");
    }
    return unplug;
}

FailFault failAt(const Json& object, const std::string& where) {
    allowOnly(object, {"function", "calls", "probability"}, where);
    // Starts with neither calls nor probability; exactly one of them is filled below.
    FailFault fail{functionAt(required(object, "function", where), true, where + ".function"), {}, std::nullopt};
    if (eitherOf(object, "calls", "probability", where)) {
        const Json& calls = object["calls"];
        const std::string callsWhere = where + ".calls";
        if (!calls.is_array()) reject(callsWhere, std::string("must be a list, not ") + typeName(calls));
        if (calls.empty()) reject(callsWhere, "is empty");
        for (std::size_t i = 0; i < calls.size(); ++i) {
            fail.calls.push_back(positiveWholeAt(calls[i], callsWhere + "[" + std::to_string(i) + "]"));
        }
        // The document may list the calls in any order; duplicates stay, so [5, 2, 5] becomes 2,
        // 5, 5.
        std::sort(fail.calls.begin(), fail.calls.end());
    } else {
        fail.probability = numberIn(object["probability"], 0.0, 1.0, where + ".probability", "");
    }
    return fail;
}

DelayFault delayAt(const Json& object, const std::string& where) {
    allowOnly(object, {"function", "ms"}, where);
    const ExportedFunction function = functionAt(required(object, "function", where), false, where + ".function");
    return DelayFault{function, durationAt(required(object, "ms", where), where + ".ms")};
}

ReadyFault readyAt(const Json& object, const std::string& where) {
    allowOnly(object, {"late_ms", "never"}, where);
    if (eitherOf(object, "late_ms", "never", where)) return ReadyFault{durationAt(object["late_ms"], where + ".late_ms")};
    // "never": false is refused too, rather than read as a unit that becomes ready on time.
    if (object["never"] != Json(true)) reject(where + ".never", "must be true, not " + excerptOf(object["never"]));
    return ReadyFault{std::nullopt};
}

DropFault dropAt(const Json& object, const std::string& where) {
    allowOnly(object, {"every_ms", "for_ms"}, where);
    const double every = durationAt(required(object, "every_ms", where), where + ".every_ms");
    const double lost = durationAt(required(object, "for_ms", where), where + ".for_ms");
    const auto everyUs = static_cast<int64_t>(std::llround(every * 1e3));
    const auto lostUs = static_cast<int64_t>(std::llround(lost * 1e3));
    // Windows are placed in whole microseconds; values are rounded to them.
    if (!(lostUs < everyUs))
        reject(where + ".for_ms", numberText(lost) + " is not below every_ms " + numberText(every) +
                                      (lost < every ? " in whole microseconds" : ""));
    return DropFault{everyUs, lostUs};
}

void addFault(const Json& value, const std::string& where, FaultPlan& plan) {
    const Json& object = objectAt(value, where);
    allowOnly(object, {"unplug", "fail", "delay", "ready", "drop"}, where);
    // An empty object passes allowOnly and is caught here with size 0, which also keeps begin()
    // below valid.
    if (object.size() != 1) {
        std::string kinds;
        for (const char* kind : kFaultKinds) kinds += (kinds.empty() ? "" : ", ") + std::string(kind);
        reject(where, "must name exactly one kind of fault (" + kinds + "), not " + std::to_string(object.size()));
    }
    const std::string kind = object.begin().key();
    const std::string kindWhere = where + "." + kind;
    const Json& body = objectAt(object.begin().value(), kindWhere);
    // allowOnly has let through just these five names, so exactly one branch runs. Faults are
    // grouped by kind, and the list's order survives only within a kind.
    if (kind == "unplug") plan.unplugs.push_back(unplugAt(body, kindWhere));
    if (kind == "fail") plan.fails.push_back(failAt(body, kindWhere));
    if (kind == "delay") plan.delays.push_back(delayAt(body, kindWhere));
    if (kind == "ready") plan.readies.push_back(readyAt(body, kindWhere));
    if (kind == "drop") plan.drops.push_back(dropAt(body, kindWhere));
}

}  // namespace

double clockRateAt(const Json& value, const std::string& where) {
    return numberIn(value, kMinClockRate, kMaxClockRate, where, "");
}

FaultPlan faultPlanAt(const Json& value, const std::string& where) {
    if (!value.is_array()) reject(where, std::string("must be a list, not ") + typeName(value));
    FaultPlan plan;
    // An empty list is accepted and gives an empty plan.
    for (std::size_t i = 0; i < value.size(); ++i) addFault(value[i], where + "[" + std::to_string(i) + "]", plan);
    return plan;
}

}  // namespace emulon::scenario
