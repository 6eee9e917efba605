#include "instrument/emulon_object.h"

namespace emulon {

int32_t EmulonObject::getTimesAndValues(int32_t* times, int16_t* const buffers[kMaxChannels], int16_t* overflow,
                                        int16_t timeUnits, int32_t sampleCount) {
    if (enabledChannelCount() == 0) return 0;
    if (state_.streaming) return readStreaming(times, buffers, overflow, sampleCount);
    return readBlock(times, buffers, overflow, timeUnits, sampleCount);
}

// Not yet built: reads nothing.
int32_t EmulonObject::readBlock(int32_t*, int16_t* const[kMaxChannels], int16_t*, int16_t, int32_t) { return 0; }

}  // namespace emulon
