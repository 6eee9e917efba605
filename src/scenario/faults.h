// What a version-2 model entry asks of its units beyond their signals: the
// pace of their own clock and the faults they show on cue. Plain values,
// checked by the parser; the route through the boundary acts on them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "trace/exported_functions.h"

namespace emulon::scenario {

constexpr double kMinClockRate = 0.01;
constexpr double kMaxClockRate = 1000.0;
// The bound of every duration a fault names but the unplug time.
constexpr double kMaxFaultMs = 60000.0;
// An unplug time stays below half the tick counter's wrap, so that tick
// differences still order it.
constexpr double kMaxUnplugAfterMs = 2147483647.0;

struct UnplugFault {
    std::optional<double> afterMs;         // unit time after the open
    std::optional<uint64_t> afterCaptures;  // successful block or stream starts
};

struct FailFault {
    ExportedFunction function;
    std::vector<uint64_t> calls;       // sorted call numbers from 1; empty when by probability
    std::optional<double> probability;
};

struct DelayFault {
    ExportedFunction function;
    double ms;  // real time
};

struct ReadyFault {
    std::optional<double> lateMs;  // unit time; none: never ready
};

// Whole microseconds of the unit's stream time, so that a window's edges fall
// exactly where the milliseconds written put them (0.1 ms is no binary double).
struct DropFault {
    int64_t everyUs;  // at least 1
    int64_t forUs;    // below everyUs
};

struct FaultPlan {
    std::vector<UnplugFault> unplugs;
    std::vector<FailFault> fails;
    std::vector<DelayFault> delays;
    std::vector<ReadyFault> readies;
    std::vector<DropFault> drops;

    bool empty() const {
        return unplugs.empty() && fails.empty() && delays.empty() && readies.empty() && drops.empty();
    }
    // The delay of function's calls, in real ms: the longest named (0: none).
    double delayOf(ExportedFunction function) const {
        double ms = 0.0;
        for (const DelayFault& delay : delays) {
            if (delay.function == function && delay.ms > ms) ms = delay.ms;
        }
        return ms;
    }
};

}  // namespace emulon::scenario
