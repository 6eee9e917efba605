#include "signal/block_synthesis.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "signal/data/stored_waveforms.h"
#include "signal/random/random.h"

// The chunk kernel is compiled once per instruction set below; its parts must
// be inlined into each copy to be vectorised for it.
#define EMULON_KERNEL_INLINE inline __attribute__((always_inline))

namespace emulon {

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

// A period split in three so that turns x each part is exact (the parts
// have at most 19 bits, turns fewer than 34): the remainder, taken part by
// part, is then exact, as fmod's is, for every block of the largest memory
// at every frequency and rate the sources accept. Below 2^24 turns two parts
// do (a 24-bit high and the rest, under 29 bits), one subtraction fewer.
struct Period {
    double whole;
    double high;
    double middle;
    double low;
    double nearHigh;
    double nearLow;
    double inverse;
};
constexpr double kExactTurns = 17179869184.0;  // 2^34
constexpr double kNearTurns = 16777216.0;      // 2^24
constexpr int kPartBits = 19;

// `value` with only its leading `bits` significant bits.
double leadingBits(double value, int bits) {
    int exponent = 0;
    std::frexp(value, &exponent);
    const double unit = std::ldexp(1.0, exponent - bits);
    return std::floor(value / unit) * unit;
}

Period splitPeriod(double whole) {
    const double high = leadingBits(whole, kPartBits);
    const double middle = leadingBits(whole - high, kPartBits);
    const double nearHigh = static_cast<float>(whole);
    return Period{whole, high, middle, (whole - high) - middle, nearHigh, whole - nearHigh, 1.0 / whole};
}

// The remainder of p after `turns` periods, exact: by three parts of the
// period (kFar) or two.
template <bool kFar>
EMULON_KERNEL_INLINE double remainderAfter(double p, double turns, const Period& period) {
    if (kFar) return ((p - turns * period.high) - turns * period.middle) - turns * period.low;
    return (p - turns * period.nearHigh) - turns * period.nearLow;
}

// x rounded to the nearest integer, for 0 <= x < 2^51, in any instruction
// set's lanes: adding 2^52 leaves no fraction bits.
constexpr double kRoundingShift = 4503599627370496.0;
EMULON_KERNEL_INLINE double nearestInteger(double x) { return (x + kRoundingShift) - kRoundingShift; }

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
    // A square's two values (above, then below pi) and what each gives
    // under the block's noise; null when its samples are converted one by one.
    const SteppedCounts* squareCounts;
};

// The phase of sample first + k reduced into the period and rounded to
// single precision, as the sample-by-sample path forms it: p is formed per
// sample in double precision, its remainder taken exactly.
//
// Within one turn: a chunk that spans less than a period, whose turns are
// counted once and which wraps at most once.
template <bool kFar>
struct OneTurnPhase {
    double start;
    double step;
    double first;  // index of the chunk's first sample
    double high;   // the chunk's turns times each part of the period
    double middle;
    double low;
    double whole;
    EMULON_KERNEL_INLINE float operator()(int32_t k) const {
        const double p = start + (first + static_cast<double>(k)) * step;
        const double r = kFar ? ((p - high) - middle) - low : (p - high) - low;
        return static_cast<float>(r >= whole ? r - whole : r);
    }
};

// Turns counted per sample: a chunk across many periods.
template <bool kFar>
struct ManyTurnPhase {
    double start;
    double step;
    double first;
    Period period;
    EMULON_KERNEL_INLINE float operator()(int32_t k) const {
        const double p = start + (first + static_cast<double>(k)) * step;
        const double turns = nearestInteger(p * period.inverse);
        double r = remainderAfter<kFar>(p, turns, period);
        // The nearest turn count may be one past the floor's.
        r += r < 0.0 ? period.whole : 0.0;
        return static_cast<float>(r);
    }
};

// Past the exact reduction's reach: fmod, sample by sample, into a table.
struct TabledPhase {
    const float* phase;
    EMULON_KERNEL_INLINE float operator()(int32_t k) const { return phase[k]; }
};

void remainderPhases(const BlockPlan& plan, int32_t first, int32_t n, float* phase) {
    for (int32_t k = 0; k < n; ++k) {
        double r = std::fmod(plan.start + static_cast<double>(first + k) * plan.step, plan.period.whole);
        if (r < 0.0) r += plan.period.whole;
        phase[k] = static_cast<float>(r);
    }
}

enum class PhaseForm { OneTurnNear, OneTurnFar, ManyTurnsNear, ManyTurnsFar, Tabled };

PhaseForm phaseFormOf(const BlockPlan& plan, int32_t first, int32_t n) {
    const double firstPhase = plan.start + static_cast<double>(first) * plan.step;
    const double lastPhase = plan.start + static_cast<double>(first + n - 1) * plan.step;
    const double lastTurns = lastPhase * plan.period.inverse;
    if (!(lastTurns < kExactTurns - 2)) return PhaseForm::Tabled;
    const bool near = lastTurns < kNearTurns - 2;
    if (lastPhase - firstPhase < plan.period.whole) return near ? PhaseForm::OneTurnNear : PhaseForm::OneTurnFar;
    return near ? PhaseForm::ManyTurnsNear : PhaseForm::ManyTurnsFar;
}

template <bool kFar>
OneTurnPhase<kFar> oneTurnPhase(const BlockPlan& plan, int32_t first) {
    const Period& period = plan.period;
    const double firstPhase = plan.start + static_cast<double>(first) * plan.step;
    double turns = nearestInteger(firstPhase * period.inverse);
    if (remainderAfter<kFar>(firstPhase, turns, period) < 0.0) turns -= 1.0;
    if (kFar) {
        return OneTurnPhase<kFar>{plan.start,          plan.step,           static_cast<double>(first), turns * period.high,
                                  turns * period.middle, turns * period.low, period.whole};
    }
    return OneTurnPhase<kFar>{plan.start, plan.step, static_cast<double>(first), turns * period.nearHigh, 0.0,
                              turns * period.nearLow, period.whole};
}

// The phases of a chunk into `phase`, in a loop of their own: it runs in
// full double lanes, and the wave's loop in single-precision ones.
template <typename PhaseOf>
EMULON_KERNEL_INLINE void fillPhases(PhaseOf phaseOf, int32_t n, float* phase) {
    for (int32_t k = 0; k < n; ++k) phase[k] = phaseOf(k);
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

// The count of a voltage that is no NaN and lies within full scale, as
// countOf forms it; with a rounding instruction (kFloor) the level is its floor.
template <bool kFloor>
EMULON_KERNEL_INLINE int16_t levelCount(const Converter converter, float within) {
    const float q = within * converter.halfScale / converter.fullScale;
    int32_t level = 0;
    if (kFloor) {
        level = static_cast<int32_t>(std::floor(q));
    } else {
        const auto truncated = static_cast<int32_t>(q);
        level = truncated - (static_cast<float>(truncated) > q ? 1 : 0);
    }
    const auto count = static_cast<int32_t>(static_cast<uint32_t>(level) << converter.levelShift);
    return static_cast<int16_t>(count > converter.maxCount ? converter.maxCount : count);
}

// Adds to each sample's value (valueOf(k), without noise) the noise of
// positions positionLow.. and converts it to a count; true when a sample
// clipped. One loop, so that nothing but
// the counts leaves the registers. Only a recording's values can be NaN.
template <bool kFloor, bool kMayBeNaN, typename ValueOf>
EMULON_KERNEL_INLINE bool countsOf(const BlockPlan& plan, int32_t n, NoiseStream stream, uint32_t positionLow,
                                   int16_t* out, ValueOf valueOf) {
    const double noiseScale = plan.noiseScale;
    const Converter converter = plan.converter;
    const float fullScale = converter.fullScale;
    int32_t clipped = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t draw = noiseValue(stream, positionLow + static_cast<uint32_t>(k));
        float v = static_cast<float>(valueOf(k) + static_cast<double>(draw) * noiseScale);
        if (kMayBeNaN) v = v == v ? v : 0.0f;  // a NaN has no level: count 0
        clipped |= std::fabs(v) >= fullScale ? 1 : 0;
        // Clipped to +-full scale, whose levels +-halfScale scale to the
        // smallest count and to one past the largest (CountScale).
        float within = v < fullScale ? v : fullScale;
        within = within > -fullScale ? within : -fullScale;
        out[k] = levelCount<kFloor>(converter, within);
    }
    return clipped != 0;
}

// Each sample's count chosen by its draw from what its value gives
// (pairOf(k)); true when a sample clipped.
template <typename PairOf>
EMULON_KERNEL_INLINE bool steppedCountsOf(const BlockPlan& plan, int32_t n, NoiseStream stream, uint32_t positionLow,
                                          int16_t* out, PairOf pairOf) {
    const auto countStep = static_cast<uint32_t>(1) << plan.converter.levelShift;
    uint32_t clipped = 0;
    for (int32_t k = 0; k < n; ++k) {
        const auto draw = static_cast<uint32_t>(noiseValue(stream, positionLow + static_cast<uint32_t>(k)));
        const SteppedCounts pair = pairOf(k);
        out[k] = static_cast<int16_t>(pair + (draw >= pair >> 16 ? countStep : 0));
        clipped |= pair >> 31 & pair >> 16;
    }
    return (clipped & 1) != 0;
}

// A chunk of a wave (or recording) whose phases phaseOf(k) gives.
template <bool kFloor, typename PhaseOf>
EMULON_KERNEL_INLINE bool shapedChunk(const BlockPlan& plan, int32_t n, NoiseStream stream, uint32_t positionLow,
                                      int16_t* out, PhaseOf phaseOf) {
    const double a = plan.amplitude;
    const double offset = plan.offset;
    switch (plan.waveType) {
        case WaveSine:
            return countsOf<kFloor, false>(plan, n, stream, positionLow, out, [&](int32_t k) {
                return static_cast<double>(static_cast<float>(sine(phaseOf(k)))) * a + offset;
            });
        case WaveSquare: {
            if (plan.squareCounts != nullptr) {
                // Two values, each with the counts its draws give.
                const SteppedCounts high = plan.squareCounts[0];
                const SteppedCounts low = plan.squareCounts[1];
                return steppedCountsOf(plan, n, stream, positionLow, out, [&](int32_t k) {
                    return static_cast<double>(phaseOf(k)) < kPi ? high : low;
                });
            }
            return countsOf<kFloor, false>(plan, n, stream, positionLow, out, [&](int32_t k) {
                return (static_cast<double>(phaseOf(k)) < kPi ? a : -a) + offset;
            });
        }
        case WaveTriangle: {
            const double up = 2.0 * a / kPi;
            const double down = -2.0 * a / kPi;
            const double top = 3.0 * a;
            return countsOf<kFloor, false>(plan, n, stream, positionLow, out, [&](int32_t k) {
                const double x = phaseOf(k);
                return (x < kPi ? x * up - a : x * down + top) + offset;
            });
        }
        case WaveRampUp:
        case WaveRampDown: {
            const double slope = plan.waveType == WaveRampUp ? a : -a;
            const double inversePi = 1.0 / kPi;
            return countsOf<kFloor, false>(plan, n, stream, positionLow, out, [&](int32_t k) {
                return (static_cast<double>(phaseOf(k)) * inversePi - 1.0) * slope + offset;
            });
        }
        case WaveStored1:
        case WaveStored2:
        case WaveStored3:
        case WaveStored4: {
            // Entries first, in lanes; the look-ups then gather where the
            // processor can, in a loop of their own.
            alignas(32) int32_t entry[kChunkSamples];
            const double entriesPerRadian = kStoredWaveformLength / kFourPiSingle;
            for (int32_t k = 0; k < n; ++k) {
                const auto position = static_cast<float>(static_cast<double>(phaseOf(k)) * entriesPerRadian);
                const auto index = static_cast<int32_t>(position);
                // A phase that rounds up to 4 pi lands one past the end.
                entry[k] = index >= kStoredWaveformLength ? 0 : index;
            }
            if (plan.steppedCounts != nullptr) {
                alignas(32) SteppedCounts stepped[kChunkSamples];
                const uint16_t* valueIndex = plan.valueIndex;
                const SteppedCounts* steppedCounts = plan.steppedCounts;
                for (int32_t k = 0; k < n; ++k) stepped[k] = steppedCounts[valueIndex[entry[k]]];
                return steppedCountsOf(plan, n, stream, positionLow, out, [&](int32_t k) { return stepped[k]; });
            }
            alignas(32) double value[kChunkSamples];
            const int32_t* table = plan.table;
            for (int32_t k = 0; k < n; ++k) value[k] = table[entry[k]] * 0.001 - offset;
            return countsOf<kFloor, false>(plan, n, stream, positionLow, out, [&](int32_t k) { return value[k]; });
        }
        default: {  // kRecordedPlan: as the stored tables, over one period of 2 pi
            alignas(32) int32_t entry[kChunkSamples];
            alignas(32) double value[kChunkSamples];
            const int32_t length = plan.recordingLength;
            for (int32_t k = 0; k < n; ++k) {
                const auto position = static_cast<float>(static_cast<double>(phaseOf(k)) / kTwoPiSingle * length);
                const auto index = static_cast<int32_t>(position);
                entry[k] = index >= length ? 0 : index;
            }
            const float* recording = plan.recording;
            for (int32_t k = 0; k < n; ++k) value[k] = static_cast<double>(recording[entry[k]]) - offset;
            return countsOf<kFloor, true>(plan, n, stream, positionLow, out, [&](int32_t k) { return value[k]; });
        }
    }
}

template <bool kFloor>
EMULON_KERNEL_INLINE bool chunk(const BlockPlan& plan, int32_t first, int32_t n, NoiseStream stream,
                                uint32_t positionLow, int16_t* out) {
    if (plan.waveType == -1) {
        return countsOf<kFloor, false>(plan, n, stream, positionLow, out, [](int32_t) { return 0.0; });
    }
    alignas(32) float phase[kChunkSamples];
    const auto manyTurns = [&](auto far) {
        return ManyTurnPhase<decltype(far)::value>{plan.start, plan.step, static_cast<double>(first), plan.period};
    };
    switch (phaseFormOf(plan, first, n)) {
        case PhaseForm::OneTurnNear:
            fillPhases(oneTurnPhase<false>(plan, first), n, phase);
            break;
        case PhaseForm::OneTurnFar:
            fillPhases(oneTurnPhase<true>(plan, first), n, phase);
            break;
        case PhaseForm::ManyTurnsNear:
            fillPhases(manyTurns(std::false_type{}), n, phase);
            break;
        case PhaseForm::ManyTurnsFar:
            fillPhases(manyTurns(std::true_type{}), n, phase);
            break;
        default:
            remainderPhases(plan, first, n, phase);
    }
    return shapedChunk<kFloor>(plan, n, stream, positionLow, out, TabledPhase{phase});
}

// Without a rounding instruction (SSE2) the floor is formed from the
// truncation; both give the same level.
bool baselineChunk(const BlockPlan& plan, int32_t first, int32_t n, NoiseStream stream, uint32_t positionLow,
                   int16_t* out) {
    return chunk<false>(plan, first, n, stream, positionLow, out);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) bool avx2Chunk(const BlockPlan& plan, int32_t first, int32_t n, NoiseStream stream,
                                               uint32_t positionLow, int16_t* out) {
    return chunk<true>(plan, first, n, stream, positionLow, out);
}

// Eight doubles a vector. The sources compile without contraction, so the
// fused multiply-adds this set brings cannot change a rounding.
__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))) bool avx512Chunk(const BlockPlan& plan, int32_t first,
                                                                             int32_t n, NoiseStream stream,
                                                                             uint32_t positionLow, int16_t* out) {
    return chunk<true>(plan, first, n, stream, positionLow, out);
}
#endif

using ChunkKernel = bool (*)(const BlockPlan&, int32_t, int32_t, NoiseStream, uint32_t, int16_t*);

ChunkKernel kernelFor(SynthesisKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    if (kernel == SynthesisKernel::Avx2) return avx2Chunk;
    if (kernel == SynthesisKernel::Avx512) return avx512Chunk;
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

// What one value gives under every draw of its noise, voltageOf(draw) being
// its voltage (which rises with the draw). False when the noise moves it
// across more than one boundary, or clips it under some draws only: its
// samples then need converting one by one.
template <typename VoltageOf>
bool steppedCountFor(const Converter& converter, VoltageOf voltageOf, SteppedCounts* pair) {
    const auto countStep = static_cast<uint32_t>(1) << converter.levelShift;
    const auto drawn = [&](int32_t draw) {
        Drawn result{0, 0};
        result.count = countOf(converter, voltageOf(draw), result.clipped);
        return result;
    };
    // The voltage rises with the draw, and so does the count.
    const Drawn first = drawn(0);
    const Drawn last = drawn(kRandomMax);
    const auto low = static_cast<uint32_t>(static_cast<uint16_t>(first.count));
    if (first == last) {
        // Between two draws of equal counts and clip flags none differs,
        // unless the noise spans both full scales.
        const bool spansBoth = voltageOf(0) <= -converter.fullScale && voltageOf(kRandomMax) >= converter.fullScale;
        if (spansBoth) return false;
        *pair = low | (kNeverDrawn | static_cast<uint32_t>(first.clipped)) << 16;
        return true;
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
    *pair = low | static_cast<uint32_t>(from) << 16;
    return true;
}

// What every value of a stored table gives under the noise of `wave`, each
// sample's voltage formed as the sample-by-sample path forms it.
bool steppedCountsFor(const BlockPlan& plan, const Waveform& wave, const TableValues& values, SteppedCounts* stepped) {
    for (int32_t i = 0; i < values.count; ++i) {
        const double millivolts = values.value[i] / 1000.0;
        const double clean = wave.dcCoupled ? millivolts : millivolts - wave.offset;
        const auto voltageOf = [&](int32_t draw) { return withNoise(clean, wave.amplitude, draw); };
        if (!steppedCountFor(plan.converter, voltageOf, &stepped[i])) return false;
    }
    return true;
}

// What a square's two values give under the block's noise, each voltage
// formed as countsOf forms it.
bool squareCountsFor(const BlockPlan& plan, SteppedCounts* pairs) {
    const double values[2] = {plan.amplitude + plan.offset, -plan.amplitude + plan.offset};
    for (int i = 0; i < 2; ++i) {
        const auto voltageOf = [&](int32_t draw) {
            return static_cast<float>(values[i] + static_cast<double>(draw) * plan.noiseScale);
        };
        if (!steppedCountFor(plan.converter, voltageOf, &pairs[i])) return false;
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

bool synthesisKernelAvailable(SynthesisKernel kernel) {
    if (kernel == SynthesisKernel::Baseline) return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (kernel == SynthesisKernel::Avx512) {
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0 &&
               __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0;
    }
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

SynthesisKernel bestSynthesisKernel() {
    for (const SynthesisKernel kernel : {SynthesisKernel::Avx512, SynthesisKernel::Avx2}) {
        if (synthesisKernelAvailable(kernel)) return kernel;
    }
    return SynthesisKernel::Baseline;
}

bool synthesiseCountsWith(SynthesisKernel kernel, const Waveform& wave, double startPhase, double phaseStep,
                          int32_t count, NoiseKey noise, uint64_t firstPosition, const CountScale& scale,
                          int16_t* out) {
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
    SteppedCounts squareCounts[2];
    if (plan.waveType == WaveSquare && squareCountsFor(plan, squareCounts)) plan.squareCounts = squareCounts;
    const ChunkKernel run = kernelFor(kernel);
    bool clipped = false;
    for (int32_t first = 0; first < count;) {
        const uint64_t position = firstPosition + static_cast<uint64_t>(first);
        const auto positionLow = static_cast<uint32_t>(position);
        // A chunk's positions share their high 32 bits, and so one stream.
        const uint64_t untilHighChanges = (uint64_t{1} << 32) - positionLow;
        const auto n = static_cast<int32_t>(std::min<uint64_t>(
            {static_cast<uint64_t>(kChunkSamples), static_cast<uint64_t>(count - first), untilHighChanges}));
        const NoiseStream stream = noiseStream(noise, static_cast<uint32_t>(position >> 32));
        clipped = run(plan, first, n, stream, positionLow, out + first) || clipped;
        first += n;
    }
    return clipped;
}

bool synthesiseCounts(const Waveform& wave, double startPhase, double phaseStep, int32_t count, NoiseKey noise,
                      uint64_t firstPosition, const CountScale& scale, int16_t* out) {
    static const SynthesisKernel best = bestSynthesisKernel();
    return synthesiseCountsWith(best, wave, startPhase, phaseStep, count, noise, firstPosition, scale, out);
}

}  // namespace emulon
