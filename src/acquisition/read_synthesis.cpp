#include <cstdint>

#include "instrument/emulon_object.h"
#include "signal/noise.h"

namespace emulon {

void EmulonObject::synthesiseChannels(double startTime, float sampleRate, int32_t count,
                                      int16_t* const buffers[kMaxChannels], int16_t* overflow) {
    for (int32_t c = 0; c < descriptor_.channelCount; ++c) {
        if (channels_[c].enabled == 0 || buffers[c] == nullptr) continue;
        // Every read draws new noise: a stream of its own for each channel.
        const bool clipped =
            sources_[c].fillCounts(startTime, sampleRate, count, drawNoiseKey(), 0, countScale(c), buffers[c]);
        if (clipped && overflow != nullptr) *overflow = static_cast<int16_t>(*overflow | (1 << c));
    }
}

}  // namespace emulon
