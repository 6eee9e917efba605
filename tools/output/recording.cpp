#include "recording.h"

#include <cmath>

namespace emulon::output {

namespace {

double firstSample(std::size_t count, int delayPercent) { return delayPercent * static_cast<double>(count) / 100.0; }

}  // namespace

void setBlockTimes(Recording& recording, std::size_t count, double step, int delayPercent) {
    const double first = firstSample(count, delayPercent);
    recording.times.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        recording.times[i] = std::llround((static_cast<double>(i) + first) * step);
    recording.triggerSample = blockTriggerSample(count, delayPercent);
}

long long blockTriggerSample(std::size_t count, int delayPercent) {
    return std::llround(-firstSample(count, delayPercent));
}

}  // namespace emulon::output
