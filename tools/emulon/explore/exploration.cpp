/*
 * Interprets the results of an exploration: how each run ended, whether any fails, the distinct
 * rows, a shell line that repeats a schedule, and which single fault accounts for a failing pair.
 * It starts no runs itself. shrinkPairs matches schedules and records by position, so records[i]
 * must be the run of schedules[i].
 */
#include "exploration.h"

#include <algorithm>
#include <cstdio>

namespace emulon::explore {

namespace {

// Ids play no part here: shrinkPairs uses this to find a single schedule's fault again inside a
// pair.
bool sameFault(const Fault& a, const Fault& b) {
    return a.kind == b.kind && a.model == b.model && a.function == b.function && a.number == b.number &&
           a.forMs == b.forMs;
}

}  // namespace

std::string runEndText(const RunRecord& record) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", record.seconds);
    const RunEnd& end = record.end;
    switch (record.outcome) {
        case Outcome::Spun:
            return "spun: " + std::to_string(end.callsAfterFault) + " calls after the fault";
        case Outcome::Hung:
            return std::string("hung: killed after ") + seconds;
        case Outcome::Crashed:
            // A signal is named ahead of any sanitizer report; 0 means that no signal ended the
            // run.
            if (end.signal != 0) return "crashed: signal " + std::to_string(end.signal);
            return "crashed: " + sanitizerReport(end.stderrText).value_or("a sanitizer report");
        case Outcome::Reported:
            return "reported: exit status " + std::to_string(end.exitCode.value_or(-1));
        case Outcome::Leaked:
            return "leaked: " + std::to_string(end.unitsLeftOpen) + " unit(s) left open";
        case Outcome::Handled:
            break;
    }
    return "handled";
}

bool Exploration::anyFails() const {
    return std::any_of(records.begin(), records.end(), [&](const RunRecord& record) { return fails(record); });
}

std::vector<std::string> Exploration::rows() const {
    std::vector<std::string> rows;
    // Searching the list, rather than using a set, keeps the rows in the order the schedules first
    // name them.
    for (const Schedule& schedule : schedules)
        if (std::find(rows.begin(), rows.end(), schedule.row()) == rows.end()) rows.push_back(schedule.row());
    return rows;
}

std::string shellQuoted(const std::string& word) {
    // An empty word counts as not plain: unquoted, it would vanish from the command line.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_./=:,+-@%").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
    // Nothing can be escaped within single quotes, so a quote closes them, adds \' and opens them
    // again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Exploration::reproduceCommand(const Schedule& schedule) const {
    const std::string folder = scheduleFolder.empty() ? "DIR" : scheduleFolder;
    // The variable's name stays outside the quotes, or the shell would not take it as an
    // assignment.
    std::string line = "EMULON_SCENARIO=" + shellQuoted(folder + "/" + schedule.fileName());
    for (const std::string& word : command) line += " " + shellQuoted(word);
    return line;
}

// Maps the id of each failing pair to the id of a failing single that shares one of its faults.
// Pairs without such a single are left out.
std::map<int, int> shrinkPairs(const std::vector<Schedule>& schedules, const std::vector<RunRecord>& records,
                               const std::set<Outcome>& failOn) {
    std::map<int, int> culprits;
    auto failing = [&](std::size_t i) { return records[i].finished && failOn.count(records[i].outcome) != 0; };
    for (std::size_t pair = 0; pair < schedules.size(); ++pair) {
        if (schedules[pair].faults.size() < 2 || !failing(pair)) continue;
        // 0 stands for none found, so no schedule may have the id 0. A single with the pair's own
        // outcome wins over an earlier one: if the pair crashed, single 2 hung and single 5
        // crashed, the answer is 5; without single 5 it is 2.
        int best = 0;
        for (std::size_t single = 0; single < schedules.size(); ++single) {
            if (schedules[single].faults.size() != 1 || !failing(single)) continue;
            const Fault& fault = schedules[single].faults.front();
            const bool inPair = std::any_of(schedules[pair].faults.begin(), schedules[pair].faults.end(),
                                            [&](const Fault& part) { return sameFault(part, fault); });
            if (!inPair) continue;
            if (records[single].outcome == records[pair].outcome) {
                best = schedules[single].id;
                break;
            }
            if (best == 0) best = schedules[single].id;
        }
        if (best != 0) culprits[schedules[pair].id] = best;
    }
    return culprits;
}

}  // namespace emulon::explore
