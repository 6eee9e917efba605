// The data of every read, block or streaming: count samples of each enabled
// channel that has a buffer, from startTime (seconds) at sampleRate, with a
// bit of *overflow (may be null) set for each channel that clipped.
#pragma once

#include <cstdint>

#include "acquisition/unit_view.h"
#include "signal/random/seeded_keys.h"

namespace emulon {

// Each channel's noise comes from a fresh stream, or with a seed from the
// stream of (purpose, run, channel, residue) from position firstPosition.
struct ReadNoise {
    SeededPurpose purpose;
    uint64_t run;
    uint64_t residue;
    uint64_t firstPosition;
};

// buffers: kMaxChannels of them, any null.
void synthesiseChannels(UnitView& unit, double startTime, float sampleRate, int32_t count, int16_t* const* buffers,
                        int16_t* overflow, const ReadNoise& noise);

}  // namespace emulon
