// Synthesis of a block straight to ADC counts: the fast path of every read.
#pragma once

#include <cstdint>

#include "signal/count_scale.h"
#include "signal/random/noise.h"
#include "signal/waveform.h"

namespace emulon {

// Writes the counts of samples 0..count-1 that synthesiseBlock (with the
// same noise stream and positions) followed by a conversion on `scale` gives,
// in one pass over cache-sized chunks, vectorised. It agrees with that path
// but where a last-bit difference of a double (the sine's polynomial, a
// product for a quotient) moves a value across a single-precision boundary:
// a few samples in 10^5 then lie one converter step away (or, for a stored
// wave, vanishingly rarely, one table entry). Returns true when any sample
// clipped. Allocates nothing.
bool synthesiseCounts(const Waveform& wave, double startPhase, double phaseStep, int32_t count, NoiseKey noise,
                      uint64_t firstPosition, const CountScale& scale, int16_t* out);

// The instruction sets the pass is compiled for; synthesiseCounts takes the
// best one the processor has. All give the same counts bit for bit.
enum class SynthesisKernel { Baseline, Avx2, Avx512 };
bool synthesisKernelAvailable(SynthesisKernel kernel);
SynthesisKernel bestSynthesisKernel();
bool synthesiseCountsWith(SynthesisKernel kernel, const Waveform& wave, double startPhase, double phaseStep,
                          int32_t count, NoiseKey noise, uint64_t firstPosition, const CountScale& scale, int16_t* out);

}  // namespace emulon
