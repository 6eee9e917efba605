// The wave types by the names people write: in scenario files and on the
// command line of the emulon tool.
#pragma once

#include <cstdint>

#include "signal/wave_type.h"

namespace emulon {

struct NamedCode {
    const char* name;
    int32_t code;
};

inline constexpr NamedCode kWaveNames[] = {
    {"sine", WaveSine},       {"square", WaveSquare},      {"triangle", WaveTriangle},
    {"ramp-up", WaveRampUp},  {"ramp-down", WaveRampDown}, {"stored1", WaveStored1},
    {"stored2", WaveStored2}, {"stored3", WaveStored3},    {"stored4", WaveStored4},
};

}  // namespace emulon
