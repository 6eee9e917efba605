/*
 * Places a block around its trigger: 1000 samples at -50% give first -500 and trigger sample 500.
 */
#include "recording.h"

#include <cmath>

namespace emulon::output {

void setBlockTimes(Recording& recording, std::size_t count, double step, int delayPercent) {
    const double first = delayPercent * static_cast<double>(count) / 100.0;
    recording.blockTimes = BlockTimes{first, step};
    recording.triggerSample = std::llround(-first);
}

}  // namespace emulon::output
