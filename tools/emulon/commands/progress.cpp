/*
 * Redraws one stderr line in place as work advances, and ends it with a newline when the object is
 * destroyed.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "console.h"

namespace emulon::cli {

Progress::Progress(const std::string& label, double expectedSeconds, bool quiet)
    : label_(label), expectedSeconds_(expectedSeconds), shown_(!quiet && expectedSeconds > 1.0 && stderrIsTerminal()) {}

Progress::~Progress() {
    // lastPercent_ is still -1 if nothing was drawn, and then no newline is due.
    if (shown_ && lastPercent_ >= 0) std::fputs("\n", stderr);
}

void Progress::update(double doneSeconds) {
    if (!shown_) return;
    // Clamped, so 12 s done of 10 shows 100%, not 120%.
    const int percent = static_cast<int>(std::clamp(doneSeconds / expectedSeconds_, 0.0, 1.0) * 100.0);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    std::fprintf(stderr, "\r%s %3d%% of %.1f s", label_.c_str(), percent, expectedSeconds_);
    std::fflush(stderr);
}

}  // namespace emulon::cli
