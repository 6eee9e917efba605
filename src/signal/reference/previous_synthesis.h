// The previous form of the block kernel (block_synthesis.h), for tests and
// benchmarks only: the new kernel must give its counts bit for bit.
#pragma once

#include <cstdint>

#include "signal/block_synthesis.h"
#include "signal/count_scale.h"
#include "signal/random/noise.h"
#include "signal/waveform.h"

namespace emulon::reference {

// Compiled for each instruction set, as the kernel is: both give the same counts.
bool previousSynthesiseCounts(SynthesisKernel kernel, const Waveform& wave, double startPhase, double phaseStep, int32_t count,
                              NoiseKey noise, uint64_t firstPosition, const CountScale& scale, int16_t* out);

}  // namespace emulon::reference
