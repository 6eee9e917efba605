#include <cstdint>

#include "Emulon.h"
#include "acquisition/block_capture.h"
#include "acquisition/read_synthesis.h"
#include "numeric/tick_arithmetic.h"
#include "numeric/time_units.h"
#include "trace/refusal.h"

namespace emulon {

int32_t BlockAcquisition::read(const ReadBuffers& read, int16_t timeUnits) {
    const DeviceDescriptor& model = unit_.model();
    // A read returns at most one channel's share of the memory.
    const int32_t capacity =
        model.sharedMemory ? model.bufferSamples / unit_.enabledChannelCount() : model.bufferSamples;
    const int32_t sampleCount = read.sampleCount > capacity ? capacity : read.sampleCount;
    float interval = 0.0f;
    int16_t finestUnits = EMULON_TIME_S;
    if (unit_.timebase(capture_.timebase, sampleCount, capture_.oversample, &interval, &finestUnits) == 0) return 0;

    const CaptureSettings settings = unit_.captureSettings();
    if (read.times != nullptr) {
        if (timeUnits < finestUnits) {
            return refuse("time units %d are too fine for this capture (at least %d)", timeUnits, finestUnits);
        }
        double scaled = static_cast<double>(interval) * 1e-9;
        for (int32_t i = 0; i < tenfoldSteps(timeUnits); ++i) scaled *= 10.0;
        // The chosen unit keeps a whole block below 2^32 units, so this fits 64 bits.
        const int32_t timeStep = low32(static_cast<int64_t>(scaled));
        int32_t firstTime = 0;
        if (settings.triggered) {
            // Formed in 64 bits: in 32 it wraps for ordinary captures.
            const int64_t product = static_cast<int64_t>(settings.triggerDelay) * timeStep * sampleCount;
            firstTime = low32(static_cast<int64_t>(static_cast<double>(product) / 100.0));
        }
        writeWrappingTimes(read.times, sampleCount, firstTime, static_cast<uint32_t>(timeStep));
    }

    capture_.overflowFlags = 0;
    // Every channel starts at the trigger source's start: the samples are simultaneous.
    const double startTime = unit_.source(unit_.triggerSourceIndex()).startTime();
    // With ETS the interval is already the equivalent-time one.
    const auto sampleRate = static_cast<float>(1e9 / interval);
    // A seeded block reads the same noise every time: the capture is fixed.
    const SeededRuns* seeded = unit_.seededRuns();
    const uint64_t run = seeded != nullptr ? seeded->blockRun : 0;
    synthesiseChannels(unit_, startTime, sampleRate, sampleCount, read.channels, &capture_.overflowFlags,
                       ReadNoise{SeededPurpose::BlockNoise, run, 0, 0});
    if (read.overflow != nullptr) *read.overflow = capture_.overflowFlags;
    return sampleCount;
}

}  // namespace emulon
