// Noise of a sample stream as a pure function of a key and the sample's position.
#pragma once

#include <cstdint>

#include "signal/random/split_mix.h"

namespace emulon {

// The noise of sample `position` of the stream `key` is a uniform integer
// 0..32767 that depends on nothing else: a block may draw its samples in any
// order, several at once in vector lanes, and a key chosen from a seed (and
// the unit and channel) replays the same noise at the same positions. Reads
// without a seed draw a fresh key each time (drawNoiseKey), so their noise
// varies from read to read as independent draws would.
using NoiseKey = uint64_t;

// The calling thread's generator (random.h) advanced for a new key.
NoiseKey drawNoiseKey();

// Positions that share their high 32 bits share a stream word: a block
// derives it once and then hashes only the low 32 bits per sample.
struct NoiseStream {
    uint32_t offset;
    uint32_t mask;
};

inline NoiseStream noiseStream(NoiseKey key, uint32_t positionHigh) {
    // Every bit of key and position high reaches both words.
    const uint64_t z = splitMix(key + (static_cast<uint64_t>(positionHigh) + 1) * kSplitMixStep);
    return NoiseStream{static_cast<uint32_t>(z), static_cast<uint32_t>(z >> 32)};
}

// A 32-bit integer hash of the offset low position (multiply-xorshift
// rounds), the mask mixed in before the last multiply: two streams are never
// shifted copies of each other. The top 15 bits of the last product are the
// value.
inline int32_t noiseValue(NoiseStream stream, uint32_t positionLow) {
    uint32_t x = positionLow + stream.offset;
    x ^= x >> 16;
    x *= 0x21F0AAADu;
    x ^= x >> 15;
    x ^= stream.mask;
    x *= 0x735A2D97u;
    return static_cast<int32_t>(x >> 17);
}

inline int32_t noiseAt(NoiseKey key, uint64_t position) {
    return noiseValue(noiseStream(key, static_cast<uint32_t>(position >> 32)), static_cast<uint32_t>(position));
}

}  // namespace emulon
