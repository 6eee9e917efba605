// The block kernel as it stood before its phase was reduced by a three-part
// period within each chunk's loop: kept, unchanged but for its name, as the
// reference the kernel is checked and measured against.
#include "signal/reference/previous_synthesis.h"

#include <algorithm>
#include <cmath>

#include "signal/data/stored_waveforms.h"
#include "signal/random/random.h"

#define EMULON_KERNEL_INLINE inline __attribute__((always_inline))

namespace emulon::reference {

namespace {

// Samples per chunk: the chunk's phases and values stay in the L1 cache.
constexpr int32_t kChunkSamples = 512;

constexpr double kHalfPi = kPi / 2;
constexpr double kThreeHalfPi = 3 * kPi / 2;
// What the double constants lack of pi and 2 pi, for reflections that keep
// the sine's argument exact.
constexpr double kPiTail = 1.2246467991473532e-16;
constexpr double kTwoPiTail = 2.4492935982947064e-16;

// sin(y) = y + y^3 P(y^2) on |y| <= pi/2, relative error below 3e-11:
// well below the single-precision rounding the sine goes through, so the
// rounded sine is that of the exact one but in a few samples in 10^4, each
// then one float step off.
constexpr double kSineTerms[] = {
    -0.16666666625883986,   0.008333331097013476,    -0.00019840866650736944,
    2.7525302363322346e-06, -2.3887430123346876e-08,
};
constexpr int kSineTermCount = sizeof(kSineTerms) / sizeof(kSineTerms[0]);

// A period split so that turns x high is exact (high has 24 bits) and
// turns x low too (low has under 29) while turns stay below kExactTurns:
// the reduction then gives the exact remainder, as fmod does.
struct Period {
    double whole;
    double high;
    double low;
    double inverse;
};
constexpr double kExactTurns = 16777216.0;

Period splitPeriod(double whole) {
    const double high = static_cast<float>(whole);
    return Period{whole, high, whole - high, 1.0 / whole};
}

// The plan's wave type for a recording, which replaces the source's own.
constexpr int32_t kRecordedPlan = -2;

// How the block's voltages become counts (CountScale), kept in registers.
struct Converter {
    float fullScale;
    float halfScale;
    int32_t levelShift;  // log2 of the counts per level
    int32_t maxCount;
};

// What the samples of one table value give under the draws of their noise,
// where that noise moves them across at most one converter boundary and
// clips them under every draw or none: the count that draws below `limit`
// give in the low 16 bits, `limit` above them; draws from it give the count
// one converter step higher. A limit of kNeverDrawn (no draw reaches it)
// holds in its lowest bit whether the value clips.
using SteppedCounts = uint32_t;
constexpr uint32_t kNeverDrawn = kRandomMax + 1;

// Everything a block's chunks share, fixed before the first.
struct BlockPlan {
    int32_t waveType;  // -1 when the samples are noise alone, kRecordedPlan for a recording
    double start;
    double step;
    Period period;
    double amplitude;
    double offset;  // added to computed waves (DC) or removed from stored ones (AC); else 0
    const int32_t* table;
    const float* recording;
    int32_t recordingLength;
    double noiseScale;
    Converter converter;
    // A stored table's entries as indices into its distinct values, and what
    // each value turns into under the block's noise; null when the samples
    // are converted one by one.
    const uint16_t* valueIndex;
    const SteppedCounts* steppedCounts;
};

// phase[k]: the phase of sample first + k reduced into the period and
// rounded to single precision, as the sample-by-sample path forms it.
EMULON_KERNEL_INLINE void reducePhases(const BlockPlan& plan, int32_t first, int32_t n, float* phase) {
    const Period& period = plan.period;
    const double start = plan.start;
    const double step = plan.step;
    const double firstPhase = start + static_cast<double>(first) * step;
    const double lastPhase = start + static_cast<double>(first + n - 1) * step;
    if (!(lastPhase * period.inverse < kExactTurns - 2)) {
        for (int32_t k = 0; k < n; ++k) {
            double r = std::fmod(start + static_cast<double>(first + k) * step, period.whole);
            if (r < 0.0) r += period.whole;
            phase[k] = static_cast<float>(r);
        }
    } else if (lastPhase - firstPhase < period.whole) {
        // The chunk spans less than a period: one turn count for all of it,
        // made exact here, and at most one wrap within.
        double turns = static_cast<double>(static_cast<int32_t>(firstPhase * period.inverse));
        const double r0 = (firstPhase - turns * period.high) - turns * period.low;
        if (r0 < 0.0) turns -= 1.0;
        if (r0 >= period.whole) turns += 1.0;
        const double high = turns * period.high;
        const double low = turns * period.low;
        const double whole = period.whole;
        for (int32_t k = 0; k < n; ++k) {
            const double p = start + static_cast<double>(first + k) * step;
            const double r = (p - high) - low;
            phase[k] = static_cast<float>(r >= whole ? r - whole : r);
        }
    } else {
        const double inverse = period.inverse;
        const double high = period.high;
        const double low = period.low;
        const double whole = period.whole;
        for (int32_t k = 0; k < n; ++k) {
            const double p = start + static_cast<double>(first + k) * step;
            const double turns = static_cast<double>(static_cast<int32_t>(p * inverse));
            double r = (p - turns * high) - turns * low;
            // The estimate of turns may be one off next to a multiple.
            r += r < 0.0 ? whole : 0.0;
            r -= r >= whole ? whole : 0.0;
            phase[k] = static_cast<float>(r);
        }
    }
}

EMULON_KERNEL_INLINE double sine(double x) {
    // sin x = sin(pi - x) = sin(x - 2 pi): the differences are exact, and
    // the tails restore what the double constants lack.
    double y = x > kHalfPi ? (kPi - x) + kPiTail : x;
    y = x > kThreeHalfPi ? (x - kTwoPi) - kTwoPiTail : y;
    const double y2 = y * y;
    double p = kSineTerms[kSineTermCount - 1];
    for (int term = kSineTermCount - 2; term >= 0; --term) p = kSineTerms[term] + y2 * p;
    return y + y * y2 * p;
}

// The count of the voltage v, as the converter forms it; clipped becomes 1
// when v is at or beyond full scale.
EMULON_KERNEL_INLINE int16_t countOf(const Converter converter, float v, int32_t& clipped) {
    const float fullScale = converter.fullScale;
    v = v == v ? v : 0.0f;  // a NaN has no level: count 0
    clipped |= std::fabs(v) >= fullScale ? 1 : 0;
    // Clipped to +-full scale, whose levels +-halfScale scale to the
    // smallest count and to one past the largest (CountScale).
    float within = v < fullScale ? v : fullScale;
    within = within > -fullScale ? within : -fullScale;
    // v x halfScale is exact; the one rounding is the division's.
    const float q = within * converter.halfScale / fullScale;
    const auto truncated = static_cast<int32_t>(q);
    const int32_t level = truncated - (static_cast<float>(truncated) > q ? 1 : 0);
    // Shifted unsigned: a left shift of a negative value is undefined.
    const auto count = static_cast<int32_t>(static_cast<uint32_t>(level) << converter.levelShift);
    return static_cast<int16_t>(count > converter.maxCount ? converter.maxCount : count);
}

// Adds to each sample's value (valueOf(k), without noise) the noise of
// positions positionLow.. and converts it to a count; true when a sample
// clipped. One loop, so that nothing but the counts leaves the registers.
template <typename ValueOf>
EMULON_KERNEL_INLINE bool countsOf(const BlockPlan& plan, int32_t n, NoiseStream stream, uint32_t positionLow,
                                   int16_t* out, ValueOf valueOf) {
    const double noiseScale = plan.noiseScale;
    const Converter converter = plan.converter;
    int32_t clipped = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t draw = noiseValue(stream, positionLow + static_cast<uint32_t>(k));
        out[k] = countOf(converter, static_cast<float>(valueOf(k) + static_cast<double>(draw) * noiseScale), clipped);
    }
    return clipped != 0;
}

// Each sample's count chosen by its draw from what its table value gives
// (stepped[k]); true when a sample clipped.
EMULON_KERNEL_INLINE bool steppedCountsOf(const BlockPlan& plan, int32_t n, NoiseStream stream, uint32_t positionLow,
                                          const SteppedCounts* stepped, int16_t* out) {
    const auto countStep = static_cast<uint32_t>(1) << plan.converter.levelShift;
    uint32_t clipped = 0;
    for (int32_t k = 0; k < n; ++k) {
        const auto draw = static_cast<uint32_t>(noiseValue(stream, positionLow + static_cast<uint32_t>(k)));
        const SteppedCounts pair = stepped[k];
        out[k] = static_cast<int16_t>(pair + (draw >= pair >> 16 ? countStep : 0));
        clipped |= pair >> 31 & pair >> 16;
    }
    return (clipped & 1) != 0;
}

EMULON_KERNEL_INLINE bool chunk(const BlockPlan& plan, int32_t first, int32_t n, NoiseStream stream,
                                uint32_t positionLow, int16_t* out) {
    alignas(32) float phase[kChunkSamples];
    const double a = plan.amplitude;
    const double offset = plan.offset;
    if (plan.waveType != -1) reducePhases(plan, first, n, phase);
    switch (plan.waveType) {
        case WaveSine:
            return countsOf(plan, n, stream, positionLow, out, [&](int32_t k) {
                return static_cast<double>(static_cast<float>(sine(phase[k]))) * a + offset;
            });
        case WaveSquare:
            return countsOf(plan, n, stream, positionLow, out,
                            [&](int32_t k) { return (static_cast<double>(phase[k]) < kPi ? a : -a) + offset; });
        case WaveTriangle: {
            const double up = 2.0 * a / kPi;
            const double down = -2.0 * a / kPi;
            const double top = 3.0 * a;
            return countsOf(plan, n, stream, positionLow, out, [&](int32_t k) {
                const double x = phase[k];
                return (x < kPi ? x * up - a : x * down + top) + offset;
            });
        }
        case WaveRampUp:
        case WaveRampDown: {
            const double slope = plan.waveType == WaveRampUp ? a : -a;
            const double inversePi = 1.0 / kPi;
            return countsOf(plan, n, stream, positionLow, out,
                            [&](int32_t k) { return (phase[k] * inversePi - 1.0) * slope + offset; });
        }
        case WaveStored1:
        case WaveStored2:
        case WaveStored3:
        case WaveStored4: {
            // Entries first, in lanes; the look-ups then gather where the
            // processor can, in a loop of their own.
            alignas(32) int32_t entry[kChunkSamples];
            alignas(32) double value[kChunkSamples];
            const double entriesPerRadian = kStoredWaveformLength / kFourPiSingle;
            for (int32_t k = 0; k < n; ++k) {
                const auto position = static_cast<float>(static_cast<double>(phase[k]) * entriesPerRadian);
                const auto index = static_cast<int32_t>(position);
                // A phase that rounds up to 4 pi lands one past the end.
                entry[k] = index >= kStoredWaveformLength ? 0 : index;
            }
            if (plan.steppedCounts != nullptr) {
                alignas(32) SteppedCounts stepped[kChunkSamples];
                const uint16_t* valueIndex = plan.valueIndex;
                const SteppedCounts* steppedCounts = plan.steppedCounts;
                for (int32_t k = 0; k < n; ++k) stepped[k] = steppedCounts[valueIndex[entry[k]]];
                return steppedCountsOf(plan, n, stream, positionLow, stepped, out);
            }
            const int32_t* table = plan.table;
            for (int32_t k = 0; k < n; ++k) value[k] = table[entry[k]] * 0.001 - offset;
            return countsOf(plan, n, stream, positionLow, out, [&](int32_t k) { return value[k]; });
        }
        case kRecordedPlan: {
            // As the stored tables, over one period of 2 pi.
            alignas(32) int32_t entry[kChunkSamples];
            alignas(32) double value[kChunkSamples];
            const int32_t length = plan.recordingLength;
            for (int32_t k = 0; k < n; ++k) {
                const auto position = static_cast<float>(static_cast<double>(phase[k]) / kTwoPiSingle * length);
                const auto index = static_cast<int32_t>(position);
                entry[k] = index >= length ? 0 : index;
            }
            const float* recording = plan.recording;
            for (int32_t k = 0; k < n; ++k) value[k] = static_cast<double>(recording[entry[k]]) - offset;
            return countsOf(plan, n, stream, positionLow, out, [&](int32_t k) { return value[k]; });
        }
        default:
            return countsOf(plan, n, stream, positionLow, out, [](int32_t) { return 0.0; });
    }
}

bool baselineChunk(const BlockPlan& plan, int32_t first, int32_t n, NoiseStream stream, uint32_t positionLow,
                   int16_t* out) {
    return chunk(plan, first, n, stream, positionLow, out);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) bool avx2Chunk(const BlockPlan& plan, int32_t first, int32_t n, NoiseStream stream,
                                               uint32_t positionLow, int16_t* out) {
    return chunk(plan, first, n, stream, positionLow, out);
}
#endif

using ChunkKernel = bool (*)(const BlockPlan&, int32_t, int32_t, NoiseStream, uint32_t, int16_t*);

ChunkKernel kernelFor(SynthesisKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    if (kernel == SynthesisKernel::Avx2) return avx2Chunk;
#endif
    (void)kernel;
    return baselineChunk;
}

// A stored table holds a few hundred distinct values: its entries as
// indices into them, sorted, made once on first use (without allocating).
constexpr int32_t kMaxTableValues = 512;
struct TableValues {
    uint16_t index[kStoredWaveformLength];
    int32_t value[kMaxTableValues];
    int32_t count;  // 0 when the table has more distinct values than fit
};

void findValues(const int32_t* table, TableValues& values) {
    int32_t* const begin = values.value;
    int32_t* end = begin;
    for (int32_t i = 0; i < kStoredWaveformLength; ++i) {
        int32_t* const at = std::lower_bound(begin, end, table[i]);
        if (at != end && *at == table[i]) continue;
        if (end - begin == kMaxTableValues) return;  // count stays 0
        std::copy_backward(at, end, end + 1);
        *at = table[i];
        ++end;
    }
    for (int32_t i = 0; i < kStoredWaveformLength; ++i) {
        values.index[i] = static_cast<uint16_t>(std::lower_bound(begin, end, table[i]) - begin);
    }
    values.count = static_cast<int32_t>(end - begin);
}

struct StoredTableValues {
    StoredTableValues() : tables{} {
        for (int32_t t = 0; t < kStoredWaveCount; ++t) findValues(storedWaveform(WaveStored1 + t), tables[t]);
    }
    TableValues tables[kStoredWaveCount];
};

const TableValues& tableValues(int32_t waveType) {
    // Built by whichever thread reads a stored wave first.
    static const StoredTableValues values;
    return values.tables[storedTableIndex(waveType)];
}

// Forming a value's counts costs up to some twenty conversions: worth it
// when each value is read this many times on average.
constexpr int32_t kSamplesPerTableValue = 128;

// A sample's count and whether it clipped.
struct Drawn {
    int16_t count;
    int32_t clipped;
    bool operator==(const Drawn& other) const { return count == other.count && clipped == other.clipped; }
    bool operator!=(const Drawn& other) const { return !(*this == other); }
};

// What every value of a stored table gives under the noise of `wave`, each
// sample's voltage formed as the sample-by-sample path forms it. False when
// the noise moves some value across more than one boundary, or clips it
// under some draws only: the samples then need converting one by one.
bool steppedCountsFor(const BlockPlan& plan, const Waveform& wave, const TableValues& values, SteppedCounts* stepped) {
    const Converter& converter = plan.converter;
    const auto countStep = static_cast<uint32_t>(1) << converter.levelShift;
    for (int32_t i = 0; i < values.count; ++i) {
        const double millivolts = values.value[i] / 1000.0;
        const double clean = wave.dcCoupled ? millivolts : millivolts - wave.offset;
        const auto drawn = [&](int32_t draw) {
            Drawn result{0, 0};
            result.count = countOf(converter, withNoise(clean, wave.amplitude, draw), result.clipped);
            return result;
        };
        // The voltage rises with the draw, and so does the count.
        const Drawn first = drawn(0);
        const Drawn last = drawn(kRandomMax);
        const auto low = static_cast<uint32_t>(static_cast<uint16_t>(first.count));
        if (first == last) {
            // Between two draws of equal counts and clip flags none differs,
            // unless the noise spans both full scales.
            const bool spansBoth = withNoise(clean, wave.amplitude, 0) <= -converter.fullScale &&
                                   withNoise(clean, wave.amplitude, kRandomMax) >= converter.fullScale;
            if (spansBoth) return false;
            stepped[i] = low | (kNeverDrawn | static_cast<uint32_t>(first.clipped)) << 16;
            continue;
        }
        const auto high = static_cast<uint32_t>(static_cast<uint16_t>(last.count));
        if (first.clipped != 0 || last.clipped != 0 || ((low + countStep) & 0xFFFFu) != high) return false;
        // The first draw that gives the higher count; the count rises once,
        // by one step, so every later draw gives it too.
        int32_t below = 0;
        int32_t from = kRandomMax;
        while (from - below > 1) {
            const int32_t middle = below + (from - below) / 2;
            (drawn(middle) == first ? below : from) = middle;
        }
        stepped[i] = low | static_cast<uint32_t>(from) << 16;
    }
    return true;
}

BlockPlan planFor(const Waveform& wave, double startPhase, double phaseStep, const CountScale& scale) {
    BlockPlan plan{};
    const bool recorded = wave.on && wave.recording != nullptr;
    const bool shaped = !recorded && wave.on && isKnownWave(wave.waveType);
    plan.waveType = recorded ? kRecordedPlan : shaped ? wave.waveType : -1;
    plan.start = startPhase < 0.0 ? startPhase + kTwoPi : startPhase;
    plan.step = phaseStep;
    plan.period = splitPeriod(shaped && isStoredWave(wave.waveType) ? kFourPi : kTwoPi);
    plan.amplitude = wave.amplitude;
    if (shaped && isComputedWave(wave.waveType) && wave.dcCoupled) plan.offset = wave.offset;
    // The offset of a stored wave or a recording is its mean: AC coupling removes it.
    if ((recorded || (shaped && isStoredWave(wave.waveType))) && !wave.dcCoupled) plan.offset = wave.offset;
    plan.table = storedWaveform(wave.waveType);
    plan.recording = recorded ? wave.recording : nullptr;
    plan.recordingLength = recorded ? wave.recordingLength : 0;
    plan.noiseScale = static_cast<double>(wave.amplitude) * kNoiseFraction / kRandomMax;
    plan.converter.fullScale = scale.fullScale;
    plan.converter.halfScale = static_cast<float>(scale.halfScale);
    while ((int32_t{1} << plan.converter.levelShift) < scale.step) ++plan.converter.levelShift;
    plan.converter.maxCount = scale.maxCount;
    return plan;
}

}  // namespace

bool previousSynthesiseCounts(SynthesisKernel kernel, const Waveform& wave, double startPhase, double phaseStep, int32_t count,
                              NoiseKey noise, uint64_t firstPosition, const CountScale& scale, int16_t* out) {
    if (count <= 0) return false;
    if (scale.fullScale == 0.0f) {
        std::fill(out, out + count, int16_t{0});
        return false;
    }
    BlockPlan plan = planFor(wave, startPhase, phaseStep, scale);
    SteppedCounts stepped[kMaxTableValues];
    if (plan.waveType >= WaveStored1 && plan.waveType <= WaveStored4) {
        const TableValues& values = tableValues(plan.waveType);
        if (values.count > 0 && count / kSamplesPerTableValue >= values.count &&
            steppedCountsFor(plan, wave, values, stepped)) {
            plan.valueIndex = values.index;
            plan.steppedCounts = stepped;
        }
    }
    const ChunkKernel run = kernelFor(kernel);
    bool clipped = false;
    for (int32_t first = 0; first < count;) {
        const uint64_t position = firstPosition + static_cast<uint64_t>(first);
        const auto positionLow = static_cast<uint32_t>(position);
        const uint64_t untilHighChanges = (uint64_t{1} << 32) - positionLow;
        const auto n = static_cast<int32_t>(std::min<uint64_t>(
            {static_cast<uint64_t>(kChunkSamples), static_cast<uint64_t>(count - first), untilHighChanges}));
        const NoiseStream stream = noiseStream(noise, static_cast<uint32_t>(position >> 32));
        clipped = run(plan, first, n, stream, positionLow, out + first) || clipped;
        first += n;
    }
    return clipped;
}

}  // namespace emulon::reference
