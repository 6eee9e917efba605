// COMMAND started as one run: directly (no shell), in a process group of its
// own, with its environment changed as asked, stdin empty and its output
// read through pipes. Ending the run ends the whole group.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bounded_text.h"

namespace emulon::explore {

// Whether this platform can run explorations; otherwise the reason.
std::optional<std::string> cannotRunChildren();

struct EnvironmentChange {
    std::string name;
    std::optional<std::string> value;  // none: removed
};

class ChildProcess {
public:
    // Throws ExploreError when COMMAND cannot be started.
    ChildProcess(const std::vector<std::string>& command, const std::vector<EnvironmentChange>& changes);
    ~ChildProcess();  // kills the group if still running, and reaps
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool ended() const { return ended_; }
    std::optional<int> exitCode() const { return exitCode_; }
    int signal() const { return signal_; }
    double seconds() const;  // from the start to the end, or to now
    // Kills every process of the group; the run then ends at the next service.
    void killGroup();

    BoundedText& output() { return output_; }
    BoundedText& errors() { return errors_; }

    struct Handles;

private:
    friend void serviceChildren(const std::vector<ChildProcess*>& children, int waitMs);
    void collect();

    std::unique_ptr<Handles> handles_;
    bool ended_ = false;
    std::optional<int> exitCode_;
    int signal_ = 0;
    std::chrono::steady_clock::time_point start_, end_;
    BoundedText output_, errors_;
};

// Waits up to waitMs for any output or end, then reads what came and reaps
// the runs that ended (killing what their groups left). Returns early on Ctrl+C.
void serviceChildren(const std::vector<ChildProcess*>& children, int waitMs);

// Makes a closed stdout (explore piped into head) an error to write, not
// an end that would leave the runs going and the folder behind.
void ignoreBrokenPipes();

// A new empty folder, only this user's, for the exploration's files.
std::string makeTemporaryFolder();

}  // namespace emulon::explore
