// An exploration's results, as its reports read them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fault_plan.h"
#include "outcome.h"
#include "run_pool.h"

namespace emulon::explore {

struct Exploration {
    std::vector<std::string> command;
    std::vector<Schedule> schedules;
    std::vector<RunRecord> records;  // one per schedule, in the same order
    std::map<int, int> culprits;     // a failing pair's id: the single fault's id that fails alone
    std::set<Outcome> failOn;
    std::string scheduleFolder;  // as the reproduce commands name it; empty: the schedules were not kept
    bool interrupted = false;
    double seconds = 0;

    bool fails(const RunRecord& record) const { return record.finished && failOn.count(record.outcome) != 0; }
    bool anyFails() const;
    // The rows of the matrix, in the order their first schedule came.
    std::vector<std::string> rows() const;
    // The command that gives a schedule's run again, for a POSIX shell.
    std::string reproduceCommand(const Schedule& schedule) const;
};

// How a finished run ended, in a few words: "hung: killed after 5.50 s".
std::string runEndText(const RunRecord& record);

// A word as a POSIX shell reads it back unchanged.
std::string shellQuoted(const std::string& word);

// Finds, for every failing pair, the single fault of the two that fails alone
// (with the same outcome where one does).
std::map<int, int> shrinkPairs(const std::vector<Schedule>& schedules, const std::vector<RunRecord>& records,
                               const std::set<Outcome>& failOn);

}  // namespace emulon::explore
