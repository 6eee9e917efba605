/*
 * Fills the caller's buffers for one read, taking each enabled channel from its own signal source
 * with a shared start time and rate.
 */
#include <cstdint>

#include "instrument/emulon_object.h"
#include "signal/random/noise.h"

namespace emulon {

void EmulonObject::synthesiseChannels(double startTime, float sampleRate, int32_t count,
                                      int16_t* const buffers[kMaxChannels], int16_t* overflow, const ReadNoise& noise) {
    for (int32_t c = 0; c < descriptor_.channelCount; ++c) {
        if (channels_[c].enabled == 0 || buffers[c] == nullptr) continue;
        // Without a seed every read draws new noise: a stream of its own for
        // each channel.
        const NoiseKey key = seededRuns_
                                 ? mixedKey(seededKey(seededRuns_->seed, c, noise.run, noise.purpose), noise.residue)
                                 : drawNoiseKey();
        // A freshly drawn key needs no offset, while a seeded key repeats and so relies on the
        // caller's position.
        const uint64_t firstPosition = seededRuns_ ? noise.firstPosition : 0;
        const bool clipped =
            sources_[c].fillCounts(startTime, sampleRate, count, key, firstPosition, countScale(c), buffers[c]);
        // Flags are only added, so the caller clears them beforehand; clipping on channel 2 adds
        // 4.
        if (clipped && overflow != nullptr) *overflow = static_cast<int16_t>(*overflow | (1 << c));
    }
}

}  // namespace emulon
