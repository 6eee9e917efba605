/*
 * Prints an exploration as a table of fault rows against outcomes, then lists the finished runs
 * that were not handled, and keeps a running tally on stderr while runs complete. writeTable pairs
 * schedules with records by index, so the two vectors must run in parallel. ProgressLine works
 * from its own counters alone, fed one record for each count() call.
 */
#include "terminal_report.h"

#include <algorithm>
#include <iomanip>

namespace emulon::explore {

namespace {

std::size_t index(Outcome outcome) { return static_cast<std::size_t>(outcome); }

}  // namespace

void writeTable(std::ostream& out, const Exploration& exploration) {
    const auto rows = exploration.rows();
    // Starts at the length of the heading "fault", so the first column fits it even when all the
    // row names are shorter.
    std::size_t width = 5;
    for (const std::string& row : rows) width = std::max(width, row.size());
    out << std::left << std::setw(static_cast<int>(width)) << "fault";
    for (Outcome outcome : kOutcomes) out << "  " << std::right << std::setw(8) << outcomeName(outcome);
    out << '\n';
    for (const std::string& row : rows) {
        std::size_t counts[6] = {};
        // Unfinished runs are left out, so the counts of an interrupted exploration can add up to
        // less than the row's schedules.
        for (std::size_t i = 0; i < exploration.schedules.size(); ++i)
            if (exploration.records[i].finished && exploration.schedules[i].row() == row)
                ++counts[index(exploration.records[i].outcome)];
        out << std::left << std::setw(static_cast<int>(width)) << row;
        for (Outcome outcome : kOutcomes) {
            const std::size_t count = counts[index(outcome)];
            out << "  " << std::right << std::setw(8) << (count == 0 ? std::string(".") : std::to_string(count));
        }
        out << '\n';
    }
    bool heading = false;
    for (std::size_t i = 0; i < exploration.schedules.size(); ++i) {
        const RunRecord& record = exploration.records[i];
        if (!record.finished || record.outcome == Outcome::Handled) continue;
        if (!heading) out << "\nNot handled:\n";
        heading = true;
        const Schedule& schedule = exploration.schedules[i];
        out << "  " << schedule.fileName().substr(0, schedule.fileName().size() - 5) << "  " << schedule.describe()
            << ": " << runEndText(record);
        const auto culprit = exploration.culprits.find(schedule.id);
        if (culprit != exploration.culprits.end())
            out << " (alone, schedule " << culprit->second << " fails too)";
        out << "\n    " << exploration.reproduceCommand(schedule) << '\n';
    }
    if (heading && exploration.scheduleFolder.empty()) out << "  (run with --report DIR to keep the schedules)\n";
    const auto unfinished = std::count_if(exploration.records.begin(), exploration.records.end(),
                                          [](const RunRecord& record) { return !record.finished; });
    if (exploration.interrupted)
        out << "\nInterrupted: " << unfinished << " of " << exploration.records.size() << " runs not finished\n";
}

ProgressLine::ProgressLine(std::size_t planned, bool shown)
    : planned_(planned), shown_(shown), start_(std::chrono::steady_clock::now()) {}

// Wipes the line instead of leaving it, and only if count() has drawn one, so that later output
// starts on an empty line.
ProgressLine::~ProgressLine() {
    if (shown_ && done_ > 0) std::fputs("\r\033[K", stderr);
}

void ProgressLine::count(const RunRecord& record) {
    ++done_;
    ++counts_[index(record.outcome)];
    if (!shown_) return;
    std::string line = "explore: " + std::to_string(done_) + "/" + std::to_string(planned_) + " runs";
    for (Outcome outcome : kOutcomes)
        if (counts_[index(outcome)] != 0)
            line += ", " + std::to_string(counts_[index(outcome)]) + " " + outcomeName(outcome);
    // The mean time per finished run times the runs left: 12 of 140 done after 6 s gives 0.5 * 128
    // = 64 s. done_ is already at least 1 here, and must not pass planned_, as the subtraction is
    // unsigned.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double left = elapsed / static_cast<double>(done_) * static_cast<double>(planned_ - done_);
    line += ", about " + std::to_string(static_cast<long long>(left + 0.5)) + " s left";
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
}

}  // namespace emulon::explore
