// Runs COMMAND once per request, so many at a time, each with its own folder,
// scenario and trace, its time limit and its spin watch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "outcome.h"
#include "trace_summary.h"

namespace emulon::explore {

struct RunRequest {
    int id = 0;
    std::string scenarioPath;  // empty: no scenario
    std::string folder;        // the run's own folder: its trace, and its TMPDIR
    double extraSeconds = 0;   // added to the time limit: what the fault itself is known to add
};

struct RunRecord {
    int id = 0;
    bool finished = false;  // false: not run, or stopped by Ctrl+C
    Outcome outcome = Outcome::Handled;
    RunEnd end;
    double seconds = 0;
    std::string output;  // stdout, bounded
    TraceSummary trace;
};

struct PoolSettings {
    std::vector<std::string> command;
    int jobs = 1;
    std::optional<double> timeoutSeconds;  // none: no limit
    long long spin = 100000;
};

// Runs the requests in their order; calls done after each. Stops early on
// Ctrl+C, killing the running runs: their records stay unfinished.
std::vector<RunRecord> runAll(const std::vector<RunRequest>& requests, const PoolSettings& settings,
                              const std::function<void(const RunRecord&)>& done);

}  // namespace emulon::explore
