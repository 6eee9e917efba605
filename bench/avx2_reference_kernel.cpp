// A reference for the block kernel's speed: a sine to counts in AVX2
// intrinsics, written for speed alone. It keeps the library's exact
// double-precision phase (the period's two-part split per chunk); the sine
// is a float polynomial and the noise a plain hash, so its counts are near
// the library's, not equal to them. Benchmarks only.
#include "bench/avx2_reference_kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cmath>

namespace emulon::bench {

#if defined(__x86_64__)
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// A multiple of 8, so that just the last chunk of a call can leave samples over from sineChunk's
// groups of eight. Whole turns are counted once per chunk, so 512 steps together must advance the
// phase by less than one turn.
constexpr int32_t kChunk = 512;

// Eight phases from two sets of four doubles, reduced exactly within one turn.
__attribute__((target("avx2"))) __m256 phases(__m256d index, __m256d step, __m256d start, __m256d high, __m256d low,
                                              __m256d whole, __m256d four) {
    // high and low take off the turns completed at the chunk's first sample. A later sample may
    // have entered the next turn, and the masked subtraction removes that one: the comparison
    // yields all ones or all zeros, which the AND turns into 2 pi or 0. It can't remove a second
    // turn.
    __m256d p0 = _mm256_add_pd(start, _mm256_mul_pd(index, step));
    __m256d p1 = _mm256_add_pd(start, _mm256_mul_pd(_mm256_add_pd(index, four), step));
    __m256d r0 = _mm256_sub_pd(_mm256_sub_pd(p0, high), low);
    __m256d r1 = _mm256_sub_pd(_mm256_sub_pd(p1, high), low);
    r0 = _mm256_sub_pd(r0, _mm256_and_pd(_mm256_cmp_pd(r0, whole, _CMP_GE_OQ), whole));
    r1 = _mm256_sub_pd(r1, _mm256_and_pd(_mm256_cmp_pd(r1, whole, _CMP_GE_OQ), whole));
    return _mm256_set_m128(_mm256_cvtpd_ps(r1), _mm256_cvtpd_ps(r0));
}

// sin x on [0, 2 pi) by reflection into [-pi/2, pi/2] and an odd polynomial.
__attribute__((target("avx2"))) __m256 sine(__m256 x) {
    const __m256 halfPi = _mm256_set1_ps(static_cast<float>(kPi / 2));
    const __m256 pi = _mm256_set1_ps(static_cast<float>(kPi));
    const __m256 threeHalfPi = _mm256_set1_ps(static_cast<float>(3 * kPi / 2));
    const __m256 twoPi = _mm256_set1_ps(static_cast<float>(kTwoPi));
    __m256 y = _mm256_blendv_ps(x, _mm256_sub_ps(pi, x), _mm256_cmp_ps(x, halfPi, _CMP_GT_OQ));
    // Has to follow the blend for pi/2, because an x above 3 pi/2 passes that test too. For x = 5
    // the first blend gives pi - 5 = -1.858, and this one replaces it with 5 - 2 pi = -1.283,
    // which has the same sine as 5.
    y = _mm256_blendv_ps(y, _mm256_sub_ps(x, twoPi), _mm256_cmp_ps(x, threeHalfPi, _CMP_GT_OQ));
    const __m256 y2 = _mm256_mul_ps(y, y);
    __m256 p = _mm256_set1_ps(2.7525302e-06f);
    p = _mm256_add_ps(_mm256_set1_ps(-0.00019840867f), _mm256_mul_ps(y2, p));
    p = _mm256_add_ps(_mm256_set1_ps(0.008333331f), _mm256_mul_ps(y2, p));
    p = _mm256_add_ps(_mm256_set1_ps(-0.16666667f), _mm256_mul_ps(y2, p));
    return _mm256_add_ps(y, _mm256_mul_ps(_mm256_mul_ps(y, y2), p));
}

__attribute__((target("avx2"))) __m256i noise(__m256i position, __m256i offset, __m256i mask) {
    __m256i x = _mm256_add_epi32(position, offset);
    x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 16));
    x = _mm256_mullo_epi32(x, _mm256_set1_epi32(0x21F0AAAD));
    x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 15));
    x = _mm256_xor_si256(x, mask);
    x = _mm256_mullo_epi32(x, _mm256_set1_epi32(0x735A2D97));
    // Keeps the top 15 bits, so a draw lies in 0 to 32767, the span that noiseScale divides by,
    // and stays non-negative when converted as a signed integer.
    return _mm256_srli_epi32(x, 17);
}

__attribute__((target("avx2"))) void sineChunk(const ReferenceSine& sine_, double first, int32_t n, int16_t* out) {
    const double start = sine_.startPhase;
    const double firstPhase = start + first * sine_.phaseStep;
    const double turns = std::floor(firstPhase / kTwoPi);
    // 2 pi rounded to float has 24 significant bits, so turns * high is exact in a double for up
    // to 2^29 turns; the small remainder is subtracted on its own. With a start of 1.25 and a step
    // of 2 pi / 10^6, sample 4193792 has phase 27.600, turns is 4 and 2.468 is left.
    const double high = static_cast<float>(kTwoPi);
    const __m256d highTurns = _mm256_set1_pd(turns * high);
    const __m256d lowTurns = _mm256_set1_pd(turns * (kTwoPi - high));
    const __m256d step = _mm256_set1_pd(sine_.phaseStep);
    const __m256d startV = _mm256_set1_pd(start);
    const __m256d whole = _mm256_set1_pd(kTwoPi);
    const __m256d four = _mm256_set1_pd(4.0);
    const __m256 amplitude = _mm256_set1_ps(sine_.amplitude);
    const __m256 offset = _mm256_set1_ps(sine_.offset);
    const __m256 noiseScale = _mm256_set1_ps(sine_.amplitude * 0.0025f / 32767.0f);
    const __m256 fullScale = _mm256_set1_ps(sine_.fullScale);
    const __m256 levels = _mm256_set1_ps(static_cast<float>(sine_.halfScale) / sine_.fullScale);
    const __m256i maxCount = _mm256_set1_epi32(sine_.maxCount);
    const __m128i shift = _mm_cvtsi32_si128(sine_.levelShift);
    const __m256i offsetV = _mm256_set1_epi32(static_cast<int32_t>(sine_.noiseOffset));
    const __m256i maskV = _mm256_set1_epi32(static_cast<int32_t>(sine_.noiseMask));
    __m256d index = _mm256_add_pd(_mm256_set1_pd(first), _mm256_set_pd(3, 2, 1, 0));
    __m256i position = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(first)), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    const __m256d eight = _mm256_set1_pd(8.0);
    for (int32_t k = 0; k + 8 <= n; k += 8) {
        const __m256 phase = phases(index, step, startV, highTurns, lowTurns, whole, four);
        const __m256 draw = _mm256_cvtepi32_ps(noise(position, offsetV, maskV));
        __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(sine(phase), amplitude), offset),
                                 _mm256_mul_ps(draw, noiseScale));
        v = _mm256_max_ps(_mm256_min_ps(v, fullScale), _mm256_sub_ps(_mm256_setzero_ps(), fullScale));
        // Floor comes before the conversion because truncation would pull negative levels towards
        // zero: -0.5 must become -1, not 0.
        __m256i level = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_mul_ps(v, levels)));
        // Positive full scale lands on level halfScale, which the cap brings back into range. With
        // halfScale 128, a shift of 8 and maxCount 32767, 128 << 8 = 32768 becomes 32767.
        level = _mm256_min_epi32(_mm256_sll_epi32(level, shift), maxCount);
        const __m128i packed =
            _mm_packs_epi32(_mm256_castsi256_si128(level), _mm256_extracti128_si256(level, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), packed);
        index = _mm256_add_pd(index, eight);
        position = _mm256_add_epi32(position, _mm256_set1_epi32(8));
    }
}

}  // namespace

// Ask this before referenceSineCounts, which runs AVX2 instructions without checking for them
// itself.
bool referenceSineAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

void referenceSineCounts(const ReferenceSine& sine, int32_t count, int16_t* out) {
    for (int32_t first = 0; first < count; first += kChunk) {
        const int32_t n = count - first < kChunk ? count - first : kChunk;
        sineChunk(sine, first, n, out + first);
    }
}
#else
bool referenceSineAvailable() { return false; }
// Leaves out untouched; referencePass doesn't get here, as it skips itself when the function above
// returns false.
void referenceSineCounts(const ReferenceSine&, int32_t, int16_t*) {}
#endif

}  // namespace emulon::bench
