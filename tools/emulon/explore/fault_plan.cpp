/*
 * Turns the calls seen in a learning run into faults, and the faults into numbered schedules.
 * planSchedules() has planModel() append the faults of each model to one list, cuts that list to
 * the budget, makes a schedule of each fault left and, on request, adds pairs drawn from the same
 * faults. The pairs follow from the seed and the list of single faults alone. Fault and Schedule
 * also give their own texts: report row, description, scenario element and file name.
 */
#include "fault_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "trace/exported_functions.h"

namespace emulon::explore {

namespace {

constexpr long long kMostFaultMs = 60000;  // the longest time a scenario's fault accepts

std::string modelSuffix(const std::string& model) { return model.empty() ? "" : " (" + model + ")"; }

// A name that is not an exported function gives false and so gets no fail fault; planModel() still
// plans a delay for it.
bool failAccepts(const std::string& function) {
    const auto exported = exportedFunctionNamed(function);
    return exported && takesHandle(*exported);
}

// Rounds up and keeps the result from 1 to 60000: 0.2 becomes 1, and 75000 becomes 60000.
long long boundedMs(double ms) { return std::clamp(static_cast<long long>(std::ceil(ms)), 1LL, kMostFaultMs); }

// splitmix64: a small, well-mixed generator whose draws are the same on every platform.
uint64_t nextDraw(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The order of the pushes is a priority: the budget cuts the list from its end, so the last
// model's drop and delay faults go first.
void planModel(const std::string& model, const ModelCalls& calls, const PlanSettings& settings, double clock,
               std::vector<Fault>& faults) {
    for (const auto& [function, count] : calls.mostCalls) {
        if (!failAccepts(function)) continue;
        // A function called 120 times under a limit of 50 gets faults for calls 1 to 50; one
        // called 3 times gets three.
        const long long last = std::min<long long>(count, settings.callsPerFunction);
        for (long long call = 1; call <= last; ++call) faults.push_back({FaultKind::Fail, model, function, call, 0});
    }
    // Calls recorded under no model get only fail and delay faults; the other kinds belong to a
    // named model.
    if (model.empty()) {
        for (const auto& [function, count] : calls.mostCalls)
            faults.push_back({FaultKind::Delay, model, function, settings.delayMs, 0});
        return;
    }
    faults.push_back({FaultKind::OpenRefused, model, "", 0, 0});
    // With a single distinct function called, no unplug fault is planned.
    if (calls.mostCalls.size() > 1) {
        faults.push_back({FaultKind::UnplugAtOpen, model, "", 0, 0});
        const int lastCapture = std::min(calls.mostCaptures, settings.callsPerFunction);
        for (int capture = 1; capture <= lastCapture; ++capture)
            faults.push_back({FaultKind::UnplugAfterCapture, model, "", capture, 0});
    }
    if (calls.ranBlock) {
        faults.push_back({FaultKind::ReadyNever, model, "", 0, 0});
        // Waits were measured in real time but a late fault counts unit time, hence the clock: a
        // longest wait of 300 ms at clock 2 gives 1200 ms.
        const long long twiceTheWait = boundedMs(2 * calls.longestWaitMs * clock);
        faults.push_back({FaultKind::ReadyLate, model, "", twiceTheWait, 0});
        // Keeps the same fault from being planned twice when both times agree, and leaves out a
        // lateness of 0.
        if (settings.lateMs != twiceTheWait && settings.lateMs > 0)
            faults.push_back({FaultKind::ReadyLate, model, "", settings.lateMs, 0});
    }
    for (const auto& [function, count] : calls.mostCalls)
        faults.push_back({FaultKind::Delay, model, function, settings.delayMs, 0});
    // A streaming call counts even if the measured stream length is 0.
    if (calls.longestStreamMs > 0 || calls.mostCalls.count("EmulonRunStreaming") != 0) {
        // Windows of half the stream, their second halves lost: every read
        // past the first quarter may meet a gap.
        const long long every = std::clamp(boundedMs(calls.longestStreamMs * clock / 2), 2LL, kMostFaultMs);
        // A 400 ms stream at clock 1 loses the last 100 ms of every 200. The lower bound of 2
        // keeps the lost half at 1 ms or more, even for a length of 0.
        faults.push_back({FaultKind::Drop, model, "", every, every / 2});
    }
}

}  // namespace

// Leaves out the model and the number, so that all failed calls of one function share a row.
std::string Fault::row() const {
    switch (kind) {
        case FaultKind::Fail:
            return "fail " + function;
        case FaultKind::OpenRefused:
            return "open refused";
        case FaultKind::UnplugAfterCapture:
            return "unplug after a capture";
        case FaultKind::UnplugAtOpen:
            return "unplug after the open";
        case FaultKind::ReadyNever:
            return "ready never";
        case FaultKind::ReadyLate:
            return "ready late";
        case FaultKind::Delay:
            return "delay " + function;
        case FaultKind::Drop:
            return "drop";
    }
    // Reached only by a value outside the enum. Without a default label, compilers can warn when a
    // new kind is not handled here.
    return "?";
}

std::string Fault::describe() const {
    const std::string on = modelSuffix(model);
    switch (kind) {
        case FaultKind::Fail:
            return "fail call " + std::to_string(number) + " of " + function + on;
        case FaultKind::OpenRefused:
            return "no unit to open" + on;
        case FaultKind::UnplugAfterCapture:
            return "unplug after capture " + std::to_string(number) + on;
        case FaultKind::UnplugAtOpen:
            return "unplug right after the open" + on;
        case FaultKind::ReadyNever:
            return "no capture ever ready" + on;
        case FaultKind::ReadyLate:
            return "captures ready " + std::to_string(number) + " ms late" + on;
        case FaultKind::Delay:
            return "delay every " + function + " by " + std::to_string(number) + " ms" + on;
        case FaultKind::Drop:
            return "drop the last " + std::to_string(forMs) + " ms of every " + std::to_string(number) +
                   " ms of a stream" + on;
    }
    return "?";
}

// OpenRefused falls through to the empty object, so a caller has to express that kind outside the
// "faults" list. An unplug at the open is written as one after 0 ms.
nlohmann::ordered_json Fault::element() const {
    using Json = nlohmann::ordered_json;
    switch (kind) {
        case FaultKind::Fail:
            return Json{{"fail", Json{{"function", function}, {"calls", Json::array({number})}}}};
        case FaultKind::OpenRefused:
            break;
        case FaultKind::UnplugAfterCapture:
            return Json{{"unplug", Json{{"after_captures", number}}}};
        case FaultKind::UnplugAtOpen:
            return Json{{"unplug", Json{{"after_ms", 0}}}};
        case FaultKind::ReadyNever:
            return Json{{"ready", Json{{"never", true}}}};
        case FaultKind::ReadyLate:
            return Json{{"ready", Json{{"late_ms", number}}}};
        case FaultKind::Delay:
            return Json{{"delay", Json{{"function", function}, {"ms", number}}}};
        case FaultKind::Drop:
            return Json{{"drop", Json{{"every_ms", number}, {"for_ms", forMs}}}};
    }
    return Json::object();
}

long long Fault::expectedCostMs(const ModelCalls& calls) const {
    if (kind != FaultKind::Delay) return 0;
    const auto count = calls.mostCalls.find(function);
    // A 250 ms delay of a function called 40 times costs 10000 ms. A function not in the record
    // counts as called once.
    return number * (count == calls.mostCalls.end() ? 1 : count->second);
}

std::string Schedule::row() const { return faults.size() == 1 ? faults.front().row() : "pair"; }

std::string Schedule::describe() const {
    std::string text;
    for (const Fault& fault : faults) text += (text.empty() ? "" : " + ") + fault.describe();
    return text;
}

std::string Schedule::fileName() const {
    char name[32];
    std::snprintf(name, sizeof name, "schedule-%04d.json", id);
    return name;
}

Plan planSchedules(const std::map<std::string, ModelCalls>& models, const PlanSettings& settings,
                   const std::map<std::string, double>& clockOf) {
    std::vector<Fault> singles;
    for (const auto& [model, calls] : models) {
        const auto clock = clockOf.find(model);
        // A model without an entry in clockOf runs at clock 1, where unit time equals real time.
        planModel(model, calls, settings, clock == clockOf.end() ? 1.0 : clock->second, singles);
    }
    Plan plan;
    const std::size_t budget = settings.budget > 0 ? static_cast<std::size_t>(settings.budget) : SIZE_MAX;
    // With 30 faults and a budget of 20, the last 10 are dropped and counted. The singles then
    // fill the budget, so no pair is drawn either.
    if (singles.size() > budget) {
        plan.singlesLeftOut = static_cast<int>(singles.size() - budget);
        singles.resize(budget);
    }
    for (const Fault& fault : singles) plan.schedules.push_back({0, {fault}});
    if (settings.pairs && singles.size() >= 2) {
        // This bounds singles and pairs together: without a budget, 12 single faults give at most
        // 24 schedules, 12 of them pairs.
        const std::size_t pairBudget = settings.budget > 0 ? budget : 2 * singles.size();
        // The number of distinct pairs, 3 for 3 faults. Without this bound the loop would never
        // end once every pair was drawn and the budget still had room.
        const std::size_t possible = singles.size() * (singles.size() - 1) / 2;
        std::set<std::pair<std::size_t, std::size_t>> drawn;
        uint64_t state = settings.seed;
        while (plan.schedules.size() < pairBudget && drawn.size() < possible) {
            // Each try takes two draws from the state, also when it is rejected, so a changed
            // number of draws would give other pairs for the same seed.
            std::size_t a = nextDraw(state) % singles.size();
            std::size_t b = nextDraw(state) % singles.size();
            if (a == b) continue;
            // Puts the smaller index first, so that 4 and 1 count as the same pair as 1 and 4 and
            // the set turns the repeat away.
            if (a > b) std::swap(a, b);
            if (!drawn.insert({a, b}).second) continue;
            plan.schedules.push_back({0, {singles[a], singles[b]}});
        }
    }
    // Numbers run from 1 over singles and pairs alike; explore() numbers again after leaving out
    // refused schedules.
    for (std::size_t i = 0; i < plan.schedules.size(); ++i) plan.schedules[i].id = static_cast<int>(i + 1);
    return plan;
}

}  // namespace emulon::explore
