// The trigger search by events: the samples that can change what the pass
// does are found by geometric skips, and the samples between them are never
// looked at one by one.
//
// A sample is its clean value plus one of kDraws equally likely noise draws,
// and its value rises with the draw. So for each level the draws split into
// three runs: those that put the sample on the start side of the level (below
// it for a rising trigger), those that put it exactly on it, and those beyond
// it; their lengths give exact probabilities. The runs shift monotonically
// with the clean value, so bounds on the clean value over many samples bound
// those probabilities over all of them.
//
// Within a stretch of samples that all avoid some set of draws, the flags'
// state at the stretch's end depends only on its last pairs, found walking
// backwards, and the first sample in the set is found walking forwards; the
// trigger can only fire on a sample at or beyond the threshold (in the
// trigger's direction), after one on the start side of the band level.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "signal/random.h"
#include "signal/stored_waveforms.h"
#include "signal/trigger_pass.h"
#include "signal/wave_type.h"

namespace emulon {

namespace {

constexpr int32_t kDraws = kRandomMax + 1;
constexpr int kBand = 0;
constexpr int kThreshold = 1;
constexpr int64_t kNever = INT64_MAX / 4;
// Candidates a run of samples may be expected to hold before it is split.
constexpr double kCandidatesPerRun = 4.0;
// Runs start short and double while they pass without an event.
constexpr int64_t kFirstRun = 16;
constexpr int64_t kLongestRun = int64_t{1} << 62;
// Entries of a recording looked through for a run's extremes; a longer run
// is split.
constexpr int32_t kLongestRecordingScan = 256;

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

Condition onLevel(int level, Sides sides) {
    Condition condition = kAnyDraw;
    condition.level[level] = sides;
    return condition;
}

Condition meet(const Condition& a, const Condition& b) {
    return {{static_cast<Sides>(a.level[0] & b.level[0]), static_cast<Sides>(a.level[1] & b.level[1])}};
}

struct Interval {
    int32_t begin;
    int32_t end;
    int32_t size() const { return std::max(end - begin, 0); }
};

struct Sample {
    int64_t index;
    Side side[2];
    float value;
};

class EventWalk {
public:
    EventWalk(const PassFrame& frame, SearchRandom& random) : frame_(frame), random_(random) {
        // The largest noise a draw adds, less a little for its rounding.
        noiseSpan_ = static_cast<double>(withNoise(0.0, frame.wave.amplitude, kRandomMax)) * (1.0 - 1e-6);
    }

    PassEnd run(const std::atomic<bool>& wanted);

private:
    enum class Gap { BelowThreshold, NotBeyondThreshold, AtOrBeyondThreshold, OffBandStart };
    enum class Decision { None, Clear, Set };
    struct Option {
        Gap gap;
        Condition event;  // the draws of the sample that ends the gap
    };
    struct CutBounds {
        Cuts atLow;
        Cuts atHigh;
    };

    // --- draws and probabilities --------------------------------------
    int32_t countBelow(double clean, float level, bool orEqual) const;
    Cuts cutsAt(double clean) const;
    Interval interval(const Cuts& cuts, const Condition& condition) const;
    Side sideOf(const Cuts& cuts, int level, int32_t draw) const;
    // Exact bounds on the clean values from sample first to last where the
    // reduced phase passes them without a wrap, within one monotonic piece
    // of a computed wave; false elsewhere.
    bool exactBounds(int64_t first, int64_t last, double* low, double* high) const;
    CutBounds cutBounds(int64_t first, int64_t last) const;
    // Bounds on the probability, over a run, of a draw within `target` for
    // a sample known to be within `given`.
    struct Odds {
        double low;
        double high;
    };
    Odds odds(const CutBounds& bounds, const Condition& given, const Condition& target) const;
    static bool worthSplitting(const Odds& odds, int64_t length);
    double uniform();
    int64_t geometric(double probability);

    // --- walking --------------------------------------------------------
    Sample drawSample(int64_t index, const Condition& condition);
    Side drawSide(int64_t index, const Condition& condition, int level);
    // The first (or last) sample from first to last whose draw meets
    // `target`, for samples known to meet `given`; kNever if none does.
    int64_t findEvent(int64_t first, int64_t last, const Condition& given, const Condition& target, bool forward,
                      int64_t firstRun = kFirstRun);
    // The effect on one level's flag of the pairs from (prev_, first) to the
    // end of a gap whose samples meet `given`; `end` is the gap's last sample.
    Decision lastDecision(int level, int64_t first, const Sample& end, const Condition& given);
    void resolveGap(const Option& option, int64_t first, int64_t last);
    // Takes `next` as the sample after prev_; true when the trigger fires.
    bool advance(const Sample& next);
    void chooseOption(int64_t* runEnd, Option* option);

    const PassFrame& frame_;
    SearchRandom& random_;
    double noiseSpan_;
    Sample prev_{};
    bool flag_[2] = {false, false};
    int64_t horizon_ = kFirstRun;
};

// --- draws and probabilities ------------------------------------------------

int32_t EventWalk::countBelow(double clean, float level, bool orEqual) const {
    // The value rises with the draw: search for the first draw past the level.
    int32_t low = 0;
    int32_t high = kDraws;
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        const float value = withNoise(clean, frame_.wave.amplitude, middle);
        const bool past = orEqual ? value > level : value >= level;
        if (past) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

Cuts EventWalk::cutsAt(double clean) const {
    Cuts cuts{};
    for (int level = 0; level < 2; ++level) {
        if (level == 1 && frame_.levels[1] == frame_.levels[0]) {
            cuts.below[1] = cuts.below[0];
            cuts.notAbove[1] = cuts.notAbove[0];
            break;
        }
        cuts.below[level] = countBelow(clean, frame_.levels[level], false);
        cuts.notAbove[level] = countBelow(clean, frame_.levels[level], true);
    }
    return cuts;
}

Interval EventWalk::interval(const Cuts& cuts, const Condition& condition) const {
    Interval result{0, kDraws};
    for (int level = 0; level < 2; ++level) {
        // Rising: the start side is the low draws; falling: the high ones.
        const Interval below{0, cuts.below[level]};
        const Interval on{cuts.below[level], cuts.notAbove[level]};
        const Interval above{cuts.notAbove[level], kDraws};
        const Interval bySide[3] = {frame_.rising ? below : above, on, frame_.rising ? above : below};
        Interval allowed{kDraws, 0};
        for (int side = 0; side < 3; ++side) {
            if ((condition.level[level] & (1 << side)) == 0) continue;
            allowed = {std::min(allowed.begin, bySide[side].begin), std::max(allowed.end, bySide[side].end)};
        }
        result = {std::max(result.begin, allowed.begin), std::min(result.end, allowed.end)};
    }
    return result;
}

Side EventWalk::sideOf(const Cuts& cuts, int level, int32_t draw) const {
    const bool below = draw < cuts.below[level];
    const bool above = draw >= cuts.notAbove[level];
    if (!below && !above) return Side::On;
    return below == frame_.rising ? Side::Start : Side::Beyond;
}

// The monotonic pieces of a computed wave, by the reduced phase it takes.
int pieceOf(int32_t waveType, float phase) {
    switch (waveType) {
        case WaveSine:
            return phase < kPi / 2 ? 0 : phase < 1.5 * kPi ? 1 : 2;
        case WaveSquare:
        case WaveTriangle:
            return phase < kPi ? 0 : 1;
        default:  // the ramps
            return 0;
    }
}

bool EventWalk::exactBounds(int64_t first, int64_t last, double* low, double* high) const {
    const Waveform& wave = frame_.wave;
    const bool recorded = wave.recording != nullptr;
    if (!wave.on || (!recorded && !isKnownWave(wave.waveType))) {
        *low = *high = 0.0;
        return true;
    }
    const bool stored = !recorded && isStoredWave(wave.waveType);
    const double period = stored ? kFourPi : kTwoPi;
    const double from = samplePhase(frame_.phaseOf(first), frame_.step, frame_.shift);
    const double to = samplePhase(frame_.phaseOf(last), frame_.step, frame_.shift);
    if (!(to - from < period)) return false;
    // The reduced phase rises from sample to sample until it wraps.
    const float a = reducePhase(from, period);
    const float b = reducePhase(to, period);
    if (b < a) return false;
    if (recorded || stored) {
        // A table's offset is its mean, which AC coupling removes.
        const double offset = wave.dcCoupled ? 0.0 : wave.offset;
        if (recorded) {
            const int32_t firstEntry = recordingEntry(a, wave.recordingLength);
            const int32_t lastEntry = recordingEntry(b, wave.recordingLength);
            if (lastEntry < firstEntry || lastEntry - firstEntry > kLongestRecordingScan) return false;
            const auto [lowest, highest] =
                std::minmax_element(wave.recording + firstEntry, wave.recording + lastEntry + 1);
            *low = static_cast<double>(*lowest) - offset;
            *high = static_cast<double>(*highest) - offset;
            return true;
        }
        const int32_t firstEntry = storedEntry(a);
        const int32_t lastEntry = storedEntry(b);
        if (lastEntry < firstEntry) return false;
        const StoredExtremes extremes = storedWaveformExtremes(wave.waveType, firstEntry, lastEntry);
        *low = extremes.lowest / 1000.0 - offset;
        *high = extremes.highest / 1000.0 - offset;
        return true;
    }
    if (pieceOf(wave.waveType, a) != pieceOf(wave.waveType, b)) return false;
    const double atFirst = frame_.clean(first);
    const double atLast = frame_.clean(last);
    // Rounding keeps the order of values, so a wave monotonic in its phase
    // gives samples monotonic in their index.
    *low = std::min(atFirst, atLast);
    *high = std::max(atFirst, atLast);
    return true;
}

EventWalk::CutBounds EventWalk::cutBounds(int64_t first, int64_t last) const {
    double low = 0.0;
    double high = 0.0;
    if (exactBounds(first, last, &low, &high)) return {cutsAt(low), cutsAt(high)};
    // Across a turn, a jump or a wrap: bounds with margins, wide enough for
    // any rounding of the phase.
    const double shift = static_cast<double>(frame_.shift) * frame_.step;
    SampleBounds bounds{};
    sampleBounds(frame_.wave, frame_.phaseOf(first) + shift, frame_.phaseOf(last) + shift, &bounds);
    return {cutsAt(bounds.low), cutsAt(bounds.high - noiseSpan_)};
}

EventWalk::Odds EventWalk::odds(const CutBounds& bounds, const Condition& given, const Condition& target) const {
    // Every end of an interval falls as the clean value rises, so its size
    // over the run lies between the sizes formed from opposite ends.
    const Interval targetLow = interval(bounds.atLow, target);
    const Interval targetHigh = interval(bounds.atHigh, target);
    const Interval givenLow = interval(bounds.atLow, given);
    const Interval givenHigh = interval(bounds.atHigh, given);
    const int32_t mostTarget = std::max(targetLow.end - targetHigh.begin, 0);
    const int32_t leastTarget = std::max(targetHigh.end - targetLow.begin, 0);
    const int32_t mostGiven = std::max(givenLow.end - givenHigh.begin, 0);
    const int32_t leastGiven = std::max(givenHigh.end - givenLow.begin, 0);
    if (mostTarget == 0) return {0.0, 0.0};
    const double high = leastGiven == 0 ? 1.0 : std::min(1.0, static_cast<double>(mostTarget) / leastGiven);
    const double low = mostGiven == 0 ? 0.0 : std::min(high, static_cast<double>(leastTarget) / mostGiven);
    return {low, high};
}

bool EventWalk::worthSplitting(const Odds& odds, int64_t length) {
    // Candidates are cheap while the bound is close to every sample's own
    // probability; a loose bound over many samples wastes them.
    return length > 1 && odds.high * static_cast<double>(length) > kCandidatesPerRun && odds.low < odds.high / 2;
}

double EventWalk::uniform() {
    // 60 bits from four draws, never 0 or 1.
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = (bits << 15) | static_cast<uint64_t>(random_.draw() & kRandomMax);
    return (static_cast<double>(bits) + 0.5) * 0x1p-60;
}

int64_t EventWalk::geometric(double probability) {
    if (probability >= 1.0) return 1;
    if (probability <= 0.0) return kNever;
    const double trials = std::floor(std::log(uniform()) / std::log1p(-probability)) + 1.0;
    return trials < static_cast<double>(kNever) ? static_cast<int64_t>(trials) : kNever;
}

// --- walking ------------------------------------------------------------------

Sample EventWalk::drawSample(int64_t index, const Condition& condition) {
    const double clean = frame_.clean(index);
    const Cuts cuts = cutsAt(clean);
    const Interval allowed = interval(cuts, condition);
    int32_t draw = std::min(allowed.begin, kRandomMax);
    if (allowed.size() > 1) {
        draw += std::min(static_cast<int32_t>(uniform() * allowed.size()), allowed.size() - 1);
    }
    return {index,
            {sideOf(cuts, kBand, draw), sideOf(cuts, kThreshold, draw)},
            withNoise(clean, frame_.wave.amplitude, draw)};
}

Side EventWalk::drawSide(int64_t index, const Condition& condition, int level) {
    return drawSample(index, condition).side[level];
}

int64_t EventWalk::findEvent(int64_t first, int64_t last, const Condition& given, const Condition& target, bool forward,
                             int64_t firstRun) {
    const Condition wanted = meet(given, target);
    int64_t length = firstRun;
    while (first <= last) {
        length = std::min(length, last - first + 1);
        const int64_t runFirst = forward ? first : last - length + 1;
        const int64_t runLast = forward ? first + length - 1 : last;
        const Odds runOdds = odds(cutBounds(runFirst, runLast), given, wanted);
        const double bound = runOdds.high;
        if (worthSplitting(runOdds, length)) {
            length /= 2;
            continue;
        }
        // Thinning: candidates at the bound's rate, each kept with the
        // ratio of its own probability to the bound.
        int64_t offset = 0;
        for (;;) {
            const int64_t skip = geometric(bound);
            if (skip > length - offset) break;
            offset += skip;
            const int64_t candidate = forward ? runFirst + offset - 1 : runLast - offset + 1;
            const Cuts cuts = cutsAt(frame_.clean(candidate));
            const int32_t within = interval(cuts, given).size();
            if (within == 0) continue;
            const double probability = static_cast<double>(interval(cuts, wanted).size()) / within;
            if (uniform() * bound < probability) return candidate;
        }
        if (forward) {
            first = runLast + 1;
        } else {
            last = runFirst - 1;
        }
        length = std::min(length * 2, kLongestRun);
    }
    return kNever;
}

EventWalk::Decision EventWalk::lastDecision(int level, int64_t first, const Sample& end, const Condition& given) {
    // A pair decides the flag when its first sample is on the start side and
    // its second is not exactly on the level: set when beyond, clear when on
    // the start side too.
    const Condition startSide = onLevel(level, kStartSide);
    const Condition notStartSide = meet(given, onLevel(level, kOnLevel | kBeyond));
    const auto decisionFor = [](Side second) {
        if (second == Side::Start) return Decision::Clear;
        return second == Side::Beyond ? Decision::Set : Decision::None;
    };
    int64_t current = end.index;
    Side currentSide = end.side[level];
    for (;;) {
        const int64_t found = current > first ? findEvent(first, current - 1, given, startSide, false) : kNever;
        if (found == kNever) {
            // No sample of the gap before `current` is on the start side: only
            // the pair that enters the gap is left.
            if (prev_.side[level] != Side::Start) return Decision::None;
            return decisionFor(first == current ? currentSide : drawSide(first, notStartSide, level));
        }
        const Side second = found + 1 == current ? currentSide : drawSide(found + 1, notStartSide, level);
        if (second != Side::On) return decisionFor(second);
        current = found;
        currentSide = Side::Start;
    }
}

void EventWalk::resolveGap(const Option& option, int64_t first, int64_t last) {
    switch (option.gap) {
        case Gap::BelowThreshold: {
            // Every pair within lies on the threshold's start side: its flag
            // clears, and only the band's flag has a history to find.
            const Condition given = onLevel(kThreshold, kStartSide);
            const Sample end = drawSample(last, given);
            if (last > first || prev_.side[kThreshold] == Side::Start) flag_[kThreshold] = false;
            const Decision band = lastDecision(kBand, first, end, given);
            if (band != Decision::None) flag_[kBand] = band == Decision::Set;
            prev_ = end;
            return;
        }
        case Gap::NotBeyondThreshold: {
            // No sample beyond the threshold: its flag, clear before, stays
            // clear, so nothing can fire; samples exactly on it, which a slow
            // signal can hold by the thousand, need no look.
            const Condition given = onLevel(kThreshold, kStartSide | kOnLevel);
            const Sample end = drawSample(last, given);
            const Decision band = lastDecision(kBand, first, end, given);
            if (band != Decision::None) flag_[kBand] = band == Decision::Set;
            prev_ = end;
            return;
        }
        case Gap::OffBandStart: {
            // No sample on the band level's start side: its flag, clear
            // before, stays clear, and nothing can fire.
            const Condition given = onLevel(kBand, kOnLevel | kBeyond);
            const Sample end = drawSample(last, given);
            const Decision threshold = lastDecision(kThreshold, first, end, given);
            if (threshold != Decision::None) flag_[kThreshold] = threshold == Decision::Set;
            prev_ = end;
            return;
        }
        case Gap::AtOrBeyondThreshold:
            // No pair starts on the start side of either level: both flags keep.
            prev_ = drawSample(last, onLevel(kThreshold, kOnLevel | kBeyond));
            return;
    }
}

bool EventWalk::advance(const Sample& next) {
    for (int level = 0; level < 2; ++level) {
        if (prev_.side[level] != Side::Start) continue;
        if (next.side[level] == Side::Start) flag_[level] = false;
        if (next.side[level] == Side::Beyond) flag_[level] = true;
    }
    prev_ = next;
    return flag_[kBand] && flag_[kThreshold];
}

void EventWalk::chooseOption(int64_t* runEnd, Option* option) {
    // The gaps that can be passed without looking inside, each ended by the
    // first sample that leaves it: pick the one whose end is least likely.
    Option options[4];
    int count = 0;
    // Ahead of the gap below the threshold, which it contains, on a tie:
    // samples exactly on the threshold then never end a gap.
    if (!flag_[kThreshold]) options[count++] = {Gap::NotBeyondThreshold, onLevel(kThreshold, kBeyond)};
    options[count++] = {Gap::BelowThreshold, onLevel(kThreshold, kOnLevel | kBeyond)};
    if (prev_.side[kThreshold] != Side::Start) {
        options[count++] = {Gap::AtOrBeyondThreshold, onLevel(kThreshold, kStartSide)};
    }
    if (!flag_[kBand] && prev_.side[kBand] != Side::Start) {
        options[count++] = {Gap::OffBandStart, onLevel(kBand, kStartSide)};
    }
    const int64_t first = prev_.index + 1;
    for (;;) {
        const int64_t last = prev_.index + std::min(horizon_, frame_.last - prev_.index);
        Odds best{2.0, 2.0};
        const CutBounds bounds = cutBounds(first, last);
        for (int i = 0; i < count; ++i) {
            const Odds optionOdds = odds(bounds, kAnyDraw, options[i].event);
            if (optionOdds.high < best.high) {
                best = optionOdds;
                *option = options[i];
            }
        }
        *runEnd = last;
        if (!worthSplitting(best, last - first + 1)) return;
        horizon_ = std::max<int64_t>(horizon_ / 2, 1);
    }
}

PassEnd EventWalk::run(const std::atomic<bool>& wanted) {
    prev_ = drawSample(0, kAnyDraw);
    for (;;) {
        if (prev_.index >= frame_.last) return {frame_.last + 1, false, prev_.value, prev_.value};
        if (!wanted.load(std::memory_order_relaxed)) return {prev_.index, false, prev_.value, prev_.value};
        int64_t runEnd = 0;
        Option option{};
        chooseOption(&runEnd, &option);
        // The run was chosen so that it needs no splitting.
        const int64_t event = findEvent(prev_.index + 1, runEnd, kAnyDraw, option.event, true, runEnd - prev_.index);
        if (event == kNever) {
            resolveGap(option, prev_.index + 1, runEnd);
            horizon_ = std::min(horizon_ * 2, kLongestRun);
            continue;
        }
        if (event > prev_.index + 1) resolveGap(option, prev_.index + 1, event - 1);
        const float last = prev_.value;
        if (advance(drawSample(event, option.event))) return {event, true, last, prev_.value};
    }
}

}  // namespace

PassEnd walkByEvents(const PassFrame& frame, SearchRandom& random, const std::atomic<bool>& wanted) {
    const float hysteresis = frame.rising ? frame.levels[1] - frame.levels[0] : frame.levels[0] - frame.levels[1];
    // The events rely on the band level coming first in the trigger's
    // direction; anything else is walked the plain way.
    if (!(hysteresis >= 0.0f)) return walkSampleBySample(frame, random, wanted);
    EventWalk walk(frame, random);
    return walk.run(wanted);
}

}  // namespace emulon
