// What `emulon explore` is asked to do: its options, checked for form, and
// the command it explores.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "outcome.h"

namespace emulon::explore {

struct ExploreOptions {
    std::vector<std::string> command;  // COMMAND and its arguments, run as given
    std::string scenarioFile;          // the base scenario; empty: none
    std::optional<double> clock;       // overrides every entry's clock
    int callsPerFunction = 50;
    int lateMs = 1000;
    int delayMs = 1000;
    bool pairs = false;
    std::optional<int> budget;  // most schedules in all
    uint64_t seed = 1;
    int jobs = 1;
    std::optional<double> timeoutSeconds;  // none: 10 x the learning run's time + 5 s
    long long spin = 100000;
    std::string reportFolder;  // empty: nothing kept
    std::set<Outcome> failOn{Outcome::Crashed, Outcome::Hung, Outcome::Leaked, Outcome::Spun};
    bool quiet = false;
    bool planOnly = false;  // learn and plan, run no schedule
};

struct OptionsOutcome {
    std::optional<ExploreOptions> options;  // present: explore with these
    int exitCode = 0;                       // otherwise exit with this ...
    std::string text;                       // ... after this: help (stdout) or an error line (stderr)
};

// args are the words after `explore`. Never throws.
OptionsOutcome parseExploreOptions(const std::vector<std::string>& args) noexcept;

}  // namespace emulon::explore
