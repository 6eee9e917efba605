// The outcomes a run under a fault can have, and how one is told.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace emulon::explore {

enum class Outcome { Handled, Reported, Crashed, Hung, Leaked, Spun };

inline constexpr std::array<Outcome, 6> kOutcomes{Outcome::Handled, Outcome::Reported, Outcome::Crashed,
                                                  Outcome::Hung,    Outcome::Leaked,   Outcome::Spun};

const char* outcomeName(Outcome outcome);
std::optional<Outcome> outcomeNamed(std::string_view name);

// How a run ended, as the explorer saw it.
struct RunEnd {
    bool timedOut = false;
    bool stoppedForSpin = false;  // killed once its calls after the fault passed the limit
    std::optional<int> exitCode;  // set when it exited
    int signal = 0;               // set when a signal ended it
    std::string stderrText;       // what it wrote to stderr (bounded)
    long long callsAfterFault = 0;
    int unitsLeftOpen = 0;
};

Outcome classify(const RunEnd& end, long long spinLimit);

// The line of a sanitizer report in text, if any.
std::optional<std::string> sanitizerReport(const std::string& text);

}  // namespace emulon::explore
