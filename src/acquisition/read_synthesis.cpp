/*
 * Fills the caller's buffers channel by channel from the unit's signal sources, picks the noise
 * stream for each channel's samples and gathers the clipped channels into one overflow mask.
 */
#include "acquisition/read_synthesis.h"

#include "signal/random/noise.h"

namespace emulon {

void synthesiseChannels(UnitView& unit, double startTime, float sampleRate, int32_t count, int16_t* const* buffers,
                        int16_t* overflow, const ReadNoise& noise) {
    const SeededRuns* seeded = unit.seededRuns();
    for (int32_t c = 0; c < unit.model().channelCount; ++c) {
        if (!unit.channelEnabled(c) || buffers[c] == nullptr) continue;
        // Without a seed every read draws new noise: a stream of its own for
        // each channel.
        const NoiseKey key = seeded != nullptr
                                 ? mixedKey(seededKey(seeded->seed, c, noise.run, noise.purpose), noise.residue)
                                 : drawNoiseKey();
        // A fresh stream has no earlier read to line up with, so it starts at 0.
        const uint64_t firstPosition = seeded != nullptr ? noise.firstPosition : 0;
        const bool clipped =
            unit.source(c).fillCounts(startTime, sampleRate, count, key, firstPosition, unit.countScale(c), buffers[c]);
        // Bits are only added, so the caller clears *overflow first; clipping on channels 0 and 2
        // adds 1 | 4 = 5.
        if (clipped && overflow != nullptr) *overflow = static_cast<int16_t>(*overflow | (1 << c));
    }
}

}  // namespace emulon
