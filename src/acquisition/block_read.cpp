#include <cstdint>

#include "instrument/emulon_object.h"
#include "instrument/time_units.h"
#include "numeric/tick_arithmetic.h"
#include "trace/refusal.h"

namespace emulon {

int32_t EmulonObject::getTimesAndValues(const ReadBuffers& read, int16_t timeUnits) {
    if (enabledChannelCount() == 0) return refuse("no channel of the unit is enabled");
    if (stream_.active) return readStreaming(read.times, read.channels, read.overflow, read.sampleCount);
    return readBlock(read.times, read.channels, read.overflow, timeUnits, read.sampleCount);
}

int32_t EmulonObject::readBlock(int32_t* times, int16_t* const buffers[kMaxChannels], int16_t* overflow,
                                int16_t timeUnits, int32_t sampleCount) {
    // A read returns at most one channel's share of the memory.
    const int32_t capacity =
        descriptor_.sharedMemory ? descriptor_.bufferSamples / enabledChannelCount() : descriptor_.bufferSamples;
    if (sampleCount > capacity) sampleCount = capacity;
    float interval = 0.0f;
    int16_t finestUnits = EMULON_TIME_S;
    if (getTimebase(blockCapture_.timebase, sampleCount, &interval, &finestUnits, blockCapture_.oversample, nullptr) ==
        0)
        return 0;

    if (times != nullptr) {
        if (timeUnits < finestUnits) {
            return refuse("time units %d are too fine for this capture (at least %d)", timeUnits, finestUnits);
        }
        double scaled = static_cast<double>(interval) * 1e-9;
        for (int32_t i = 0; i < tenfoldSteps(timeUnits); ++i) scaled *= 10.0;
        // The chosen unit keeps a whole block below 2^32 units, so this fits 64 bits.
        const int32_t timeStep = low32(static_cast<int64_t>(scaled));
        int32_t firstTime = 0;
        if (settings_.triggerSource != EMULON_TRIGGER_NONE) {
            // Formed in 64 bits: in 32 it wraps for ordinary captures.
            const int64_t product = static_cast<int64_t>(settings_.triggerDelay) * timeStep * sampleCount;
            firstTime = low32(static_cast<int64_t>(static_cast<double>(product) / 100.0));
        }
        writeWrappingTimes(times, sampleCount, firstTime, static_cast<uint32_t>(timeStep));
    }

    blockCapture_.overflowFlags = 0;
    // Every channel starts at the trigger source's start: the samples are simultaneous.
    const double startTime = triggerSignalSource().startTime();
    // With ETS the interval is already the equivalent-time one.
    const auto sampleRate = static_cast<float>(1e9 / interval);
    // A seeded block reads the same noise every time: the capture is fixed.
    const uint64_t run = seededRuns_ ? seededRuns_->blockRun : 0;
    synthesiseChannels(startTime, sampleRate, sampleCount, buffers, &blockCapture_.overflowFlags,
                       ReadNoise{SeededPurpose::BlockNoise, run, 0, 0});
    if (overflow != nullptr) *overflow = blockCapture_.overflowFlags;
    return sampleCount;
}

}  // namespace emulon
