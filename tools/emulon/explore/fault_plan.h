// The fault schedules planned from a learning run: one fault each, and
// seeded pairs of them on request.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "trace_summary.h"

namespace emulon::explore {

// OpenRefused is the scenario's "unplugged": no unit of the model to open.
enum class FaultKind { Fail, OpenRefused, UnplugAtOpen, UnplugAfterCapture, ReadyNever, ReadyLate, Delay, Drop };

struct Fault {
    FaultKind kind = FaultKind::Fail;
    std::string model;     // the model whose entry holds it; "" for every entry
    std::string function;  // Fail, Delay
    long long number = 0;  // Fail: the call; UnplugAfterCapture: the capture; ReadyLate, Delay: ms; Drop: every_ms
    long long forMs = 0;   // Drop

    // The row of the report it counts in, such as "fail EmulonRunBlock".
    std::string row() const;
    // The fault in words, such as "fail call 2 of EmulonRunBlock (ZT9B)".
    std::string describe() const;
    // Its element of a scenario's "faults" list (none for OpenRefused).
    nlohmann::ordered_json element() const;
    // Real milliseconds it adds to a run at most, to start long runs first.
    long long expectedCostMs(const ModelCalls& calls) const;
};

struct Schedule {
    int id = 0;  // from 1, as its file is named
    std::vector<Fault> faults;

    std::string row() const;  // a pair counts in the row "pair"
    std::string describe() const;
    std::string fileName() const;  // schedule-0042.json
};

struct PlanSettings {
    int callsPerFunction = 50;
    int lateMs = 1000;
    int delayMs = 1000;
    bool pairs = false;
    int budget = 0;  // 0: no bound
    uint64_t seed = 1;
};

struct Plan {
    std::vector<Schedule> schedules;  // singles first, then pairs, numbered in order
    int singlesLeftOut = 0;           // beyond the budget
};

// clockOf gives the unit clock of a model, to turn real waits into unit time.
Plan planSchedules(const std::map<std::string, ModelCalls>& models, const PlanSettings& settings,
                   const std::map<std::string, double>& clockOf);

}  // namespace emulon::explore
