// What explore writes on the terminal: the matrix of rows and outcomes, the
// runs not handled with their reproduce commands, and a progress line.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "exploration.h"

namespace emulon::explore {

void writeTable(std::ostream& out, const Exploration& exploration);

// "explore: 12/140 runs, 10 handled, 2 reported, about 5 s left", kept on one
// line of stderr while it is a terminal.
class ProgressLine {
public:
    ProgressLine(std::size_t planned, bool shown);
    ~ProgressLine();  // ends the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void count(const RunRecord& record);

private:
    std::size_t planned_, done_ = 0;
    bool shown_;
    std::size_t counts_[6] = {};
    std::chrono::steady_clock::time_point start_;
};

}  // namespace emulon::explore
