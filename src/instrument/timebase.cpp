#include <cmath>

#include "instrument/emulon_object.h"
#include "numeric/time_units.h"
#include "numeric/rounding.h"
#include "trace/refusal.h"

namespace emulon {

namespace {

// What both forms of the query need once their own rules have passed.
struct TimebaseQuery {
    int32_t channels;  // enabled, or named in the mask
    bool ets;
    int16_t etsCycles;
    int16_t timebase;
    int32_t sampleCount;
    int32_t oversample;  // 0 already read as 1
};

// The argument checks that both forms share; on success *factor is the oversampling
// factor in effect.
bool argumentsAllowed(const DeviceDescriptor& model, int16_t timebase, int16_t oversample, int32_t sampleCount,
                      int32_t* factor) {
    if (timebase < 0 || timebase >= model.timebaseCount) {
        return refuse("timebase %d is outside 0..%d for %s", timebase, model.timebaseCount - 1, model.name);
    }
    if (oversample < 0 || oversample > model.maxOversample) {
        return refuse("oversample %d is outside 0..%d for %s", oversample, model.maxOversample, model.name);
    }
    if (sampleCount <= 0) return refuse("sample count %d is not positive", sampleCount);
    *factor = oversample == 0 ? 1 : oversample;
    return true;
}

// In 64 bits: 2 channels x 256 x INT32_MAX would wrap in 32.
bool fitsMemory(const DeviceDescriptor& model, const TimebaseQuery& query) {
    int64_t needed = static_cast<int64_t>(query.oversample) * query.sampleCount;
    if (model.sharedMemory) needed *= query.channels;
    if (needed <= model.bufferSamples) return true;
    if (model.sharedMemory) {
        return refuse("%d samples at oversample %d on %d channels need %lld samples of memory; %s has %d",
                      query.sampleCount, query.oversample, query.channels, static_cast<long long>(needed), model.name,
                      model.bufferSamples);
    }
    return refuse("%d samples at oversample %d need %lld samples of memory; %s has %d", query.sampleCount,
                  query.oversample, static_cast<long long>(needed), model.name, model.bufferSamples);
}

// Shared memory interleaves the converters, so the fastest timebases run
// only with few channels.
bool twoChannelsAllowed(const DeviceDescriptor& model, const TimebaseQuery& query) {
    return !(model.sharedMemory && query.timebase == 0 && query.channels == 2);
}

bool manyChannelsAllowed(const DeviceDescriptor& model, const TimebaseQuery& query) {
    return !(model.sharedMemory && query.timebase <= 1 && query.channels >= 3);
}

// Computes and writes the outputs; false, with nothing written, when ETS is
// on without a positive cycle count (the interval would be infinite or
// negative).
bool answer(const DeviceDescriptor& model, const TimebaseQuery& query, float* timeInterval, int16_t* timeUnits,
            int32_t* maxSamples) {
    if (query.ets && query.etsCycles <= 0) return refuse("ETS is on with %d cycles: no interval", query.etsCycles);

    // Each step rounded to double, so the limits compare exactly as defined.
    double interval = roundToDouble(std::ldexp(1.0, query.timebase) / static_cast<double>(model.maxSampleRate));
    interval = roundToDouble(interval * 1e9);
    interval = query.ets ? roundToDouble(interval / query.etsCycles) : roundToDouble(interval * query.oversample);

    if (timeUnits != nullptr) {
        for (int32_t unit = 0; unit < kTimeUnitCount; ++unit) {
            if (interval < timeUnitLimit(unit, query.sampleCount)) {
                *timeUnits = static_cast<int16_t>(unit);
                break;
            }
        }
    }
    if (maxSamples != nullptr) {
        const int32_t divisor = model.sharedMemory ? query.channels * query.oversample : query.oversample;
        // Halves round up, so this may exceed by one what the memory test
        // accepts. With no channel to share the memory, all of it is free.
        *maxSamples = divisor == 0 ? model.bufferSamples
                                   : static_cast<int32_t>(static_cast<double>(model.bufferSamples) / divisor + 0.5);
    }
    if (timeInterval != nullptr) *timeInterval = roundToFloat(interval);
    return true;
}

int refuseChannelsAt(const DeviceDescriptor& model, const TimebaseQuery& query) {
    return refuse("%d channels cannot share timebase %d on %s", query.channels, query.timebase, model.name);
}

int32_t channelsInMask(int16_t channelMask, int32_t channelCount) {
    int32_t count = 0;
    for (int32_t c = 0; c < channelCount; ++c) {
        if ((channelMask >> c) & 1) ++count;
    }
    return count;
}

}  // namespace

int16_t EmulonObject::getTimebase(int16_t timebase, int32_t sampleCount, float* timeInterval, int16_t* timeUnits,
                                  int16_t oversample, int32_t* maxSamples) const {
    int32_t factor = 0;
    if (!argumentsAllowed(descriptor_, timebase, oversample, sampleCount, &factor)) return 0;
    const TimebaseQuery query{
        enabledChannelCount(), settings_.etsMode != 0, settings_.etsCycles, timebase, sampleCount, factor};
    if (!fitsMemory(descriptor_, query)) return 0;
    if (!twoChannelsAllowed(descriptor_, query)) return refuseChannelsAt(descriptor_, query);
    if (!manyChannelsAllowed(descriptor_, query)) return refuseChannelsAt(descriptor_, query);
    return answer(descriptor_, query, timeInterval, timeUnits, maxSamples) ? 1 : 0;
}

int16_t EmulonObject::getTimebaseStateless(int16_t channelMask, int16_t etsMode, int16_t etsCycles, int16_t timebase,
                                           int32_t sampleCount, float* timeInterval, int16_t* timeUnits,
                                           int16_t oversample, int32_t* maxSamples) const {
    int32_t factor = 0;
    if (!argumentsAllowed(descriptor_, timebase, oversample, sampleCount, &factor)) return 0;
    const TimebaseQuery query{
        channelsInMask(channelMask, descriptor_.channelCount), etsMode != 0, etsCycles, timebase, sampleCount, factor};
    if (!twoChannelsAllowed(descriptor_, query)) return refuseChannelsAt(descriptor_, query);
    // Of this form only: the model's descriptor says whether it applies.
    if (descriptor_.refusesChannelBAtTimebase0 && timebase == 0 && (channelMask & (1 << EMULON_CHANNEL_B)) != 0) {
        return refuse("channel B cannot be sampled at timebase 0 on %s", descriptor_.name);
    }
    if (!manyChannelsAllowed(descriptor_, query)) return refuseChannelsAt(descriptor_, query);
    if (!fitsMemory(descriptor_, query)) return 0;
    return answer(descriptor_, query, timeInterval, timeUnits, maxSamples) ? 1 : 0;
}

int16_t EmulonObject::getMaxOversample(int32_t* maxOversample) const {
    if (maxOversample != nullptr) *maxOversample = descriptor_.maxOversample;
    return 1;
}

}  // namespace emulon
