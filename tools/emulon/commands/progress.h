// A progress line on stderr for work longer than a second, shown only when
// stderr is a terminal and the user did not ask for quiet.
#pragma once

#include <string>

namespace emulon::cli {

class Progress {
public:
    Progress(const std::string& label, double expectedSeconds, bool quiet);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(double doneSeconds);
    // The work is done: 100%, however long the last step took.
    void finish() { update(expectedSeconds_); }

private:
    std::string label_;
    double expectedSeconds_;
    bool shown_;
    int lastPercent_ = -1;
};

}  // namespace emulon::cli
