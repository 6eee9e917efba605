// The output buffers of a read, as the caller passed them (any may be null):
// what a layer around the read sees of what it wrote.
#pragma once

#include <cstdint>

namespace emulon {

struct ReadBuffers {
    int32_t* times;
    int16_t* const* channels;  // kMaxChannels of them
    int16_t* overflow;
    int32_t sampleCount;
};

}  // namespace emulon
