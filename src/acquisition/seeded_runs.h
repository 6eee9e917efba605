// The clock of a seeded unit: the unit's own calls, not the tick counter.
// Every block capture and every stream it starts is one run; run n's signal
// time begins n seconds after zero, so the same calls give the same signal
// whenever they are made. Readiness and the pace of streaming still follow
// real time.
#pragma once

#include <cstdint>

#include "signal/random/seeded_keys.h"

namespace emulon {

struct SeededRuns {
    static constexpr uint32_t kRunSpacingMs = 1000;

    UnitSeed seed;
    uint64_t started = 0;    // runs started so far
    uint64_t blockRun = 0;   // the run of the latest block capture
    uint64_t streamRun = 0;  // the run of the latest stream

    uint64_t next() const { return started + 1; }
    // The tick count a run's trigger search takes as its arm time; it wraps
    // as the tick counter does.
    static uint32_t armTickOf(uint64_t run) { return static_cast<uint32_t>(run * kRunSpacingMs); }
    // The signal time, in seconds, at which a run begins.
    static double startOf(uint64_t run) { return static_cast<double>(armTickOf(run)) / 1000.0; }
};

}  // namespace emulon
