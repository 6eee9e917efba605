#include "outcome.h"

namespace emulon::explore {

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Handled:
            return "handled";
        case Outcome::Reported:
            return "reported";
        case Outcome::Crashed:
            return "crashed";
        case Outcome::Hung:
            return "hung";
        case Outcome::Leaked:
            return "leaked";
        case Outcome::Spun:
            return "spun";
    }
    return "?";
}

std::optional<Outcome> outcomeNamed(std::string_view name) {
    for (Outcome outcome : kOutcomes)
        if (name == outcomeName(outcome)) return outcome;
    return std::nullopt;
}

std::optional<std::string> sanitizerReport(const std::string& text) {
    // The first lines the sanitizers of GCC and Clang write.
    static constexpr const char* kMarks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                             "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer",
                                             "ERROR: MemorySanitizer", "runtime error: "};
    for (const char* mark : kMarks) {
        const auto at = text.find(mark);
        if (at == std::string::npos) continue;
        const auto start = text.rfind('\n', at);
        const auto begin = start == std::string::npos ? 0 : start + 1;
        const auto end = text.find('\n', at);
        return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    return std::nullopt;
}

Outcome classify(const RunEnd& end, long long spinLimit) {
    // A spin that was stopped, or that went on until the time limit, is the
    // more precise finding.
    if (end.stoppedForSpin || end.callsAfterFault > spinLimit) return Outcome::Spun;
    if (end.timedOut) return Outcome::Hung;
    if (end.signal != 0 || sanitizerReport(end.stderrText)) return Outcome::Crashed;
    if (end.exitCode.value_or(1) != 0) return Outcome::Reported;
    if (end.unitsLeftOpen > 0) return Outcome::Leaked;
    return Outcome::Handled;
}

}  // namespace emulon::explore
