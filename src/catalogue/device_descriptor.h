// DeviceDescriptor: the fixed properties of one emulated model.
#pragma once

#include <cstdint>

namespace emulon {

constexpr int32_t kMaxChannels = 4;
constexpr int32_t kRangeMaskPositions = 5;
constexpr int32_t kModelNameLength = 80;

struct DeviceDescriptor {
    char name[kModelNameLength];
    int32_t channelCount;
    int32_t rangeMask[kRangeMaskPositions];  // bit r of entry c: range index r allowed on channel c
    int32_t maxSampleRate;                   // samples per second at timebase 0
    int32_t timebaseCount;
    int32_t apiBits;  // resolution of the counts handed to the caller
    int32_t adcBits;  // resolution of the emulated converter
    int32_t bufferSamples;
    uint8_t sharedMemory;  // memory divided among the enabled channels
    uint8_t hasExtTrigger;
    int16_t maxEtsCycles;
    int16_t hysteresis;  // in converter steps
    int32_t maxOversample;
    uint8_t interpolateTrigger;
    // The stateless timebase query refuses timebase 0 whenever channel B is
    // named, even alone: a rule of one model, not of shared memory.
    uint8_t refusesChannelBAtTimebase0;
};

}  // namespace emulon
