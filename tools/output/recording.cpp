#include "recording.h"

#include <cmath>

namespace emulon::output {

void setBlockTimes(Recording& recording, std::size_t count, double step, int delayPercent) {
    const double first = delayPercent * static_cast<double>(count) / 100.0;
    recording.times.resize(count);
    for (std::size_t i = 0; i < count; ++i) recording.times[i] = std::llround((static_cast<double>(i) + first) * step);
    recording.triggerSample = std::llround(-first);
}

}  // namespace emulon::output
