// The odds of a trigger-search sample: which noise draws put it on which
// side of each level, exactly for one sample and bounded over a run.
//
// A sample is its clean value plus one of kDraws equally likely noise draws,
// and its value rises with the draw. So for each level the draws split into
// three runs: those that put the sample on the start side of the level (below
// it for a rising trigger), those that put it exactly on it, and those beyond
// it; their lengths give exact probabilities. The runs shift monotonically
// with the clean value, so bounds on the clean value over many samples bound
// those probabilities over all of them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "signal/random/random.h"
#include "signal/trigger/trigger_pass.h"

namespace emulon {

constexpr int32_t kDraws = kRandomMax + 1;
constexpr int kBand = 0;  // the levels, as PassFrame holds them
constexpr int kThreshold = 1;

// A sample's side of one level, in the trigger's direction.
enum class Side { Start, On, Beyond };

// For each level: how many draws leave the sample below the level, and how
// many leave it at or below it.
struct Cuts {
    int32_t below[2];
    int32_t notAbove[2];
};

// Which draws a sample may have: per level, the sides it may lie on. The
// sides allowed are always adjacent ones, so their draws form one run.
using Sides = uint8_t;
constexpr Sides kStartSide = 1;
constexpr Sides kOnLevel = 2;
constexpr Sides kBeyond = 4;
constexpr Sides kAnySide = kStartSide | kOnLevel | kBeyond;
struct Condition {
    Sides level[2];
};
constexpr Condition kAnyDraw{{kAnySide, kAnySide}};

inline Condition onLevel(int level, Sides sides) {
    Condition condition = kAnyDraw;
    condition.level[level] = sides;
    return condition;
}

inline Condition meet(const Condition& a, const Condition& b) {
    return {{static_cast<Sides>(a.level[0] & b.level[0]), static_cast<Sides>(a.level[1] & b.level[1])}};
}

struct Interval {
    int32_t begin;
    int32_t end;
    int32_t size() const { return std::max(end - begin, 0); }
};

// The cuts at the lowest and the highest clean value of a run.
struct CutBounds {
    Cuts atLow;
    Cuts atHigh;
};

// Bounds on the probability, over a run, of a draw within a target
// condition for a sample known to be within a given one.
struct Odds {
    double low;
    double high;
};

// The first draw whose sample (clean plus its noise, rounded) lies above
// `level`, or at or above it unless orEqual; kDraws when none does.
int32_t firstDrawPast(double clean, float amplitude, float level, bool orEqual);

class SampleOdds {
public:
    explicit SampleOdds(const PassFrame& frame);

    Cuts cutsAt(double clean) const;
    // The draws that meet a condition.
    Interval interval(const Cuts& cuts, const Condition& condition) const;
    Side sideOf(const Cuts& cuts, int level, int32_t draw) const;
    CutBounds cutBounds(int64_t first, int64_t last) const;
    Odds odds(const CutBounds& bounds, const Condition& given, const Condition& target) const;
    // Whether a run is better split before its candidates are drawn.
    static bool worthSplitting(const Odds& odds, int64_t length);

private:
    int32_t countBelow(double clean, float level, bool orEqual) const;
    // Exact bounds on the clean values from sample first to last where the
    // reduced phase passes them without a wrap, within one monotonic piece
    // of a computed wave; false elsewhere.
    bool exactBounds(int64_t first, int64_t last, double* low, double* high) const;

    const PassFrame& frame_;
    double noiseSpan_;
};

}  // namespace emulon
