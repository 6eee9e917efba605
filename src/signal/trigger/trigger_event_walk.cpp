// The trigger search by events: the samples that can change what the pass
// does are found by geometric skips, with the odds of trigger_odds.h, and
// the samples between them are never looked at one by one.
//
// Within a stretch of samples that all avoid some set of draws, the flags'
// state at the stretch's end depends only on its last pairs, found walking
// backwards, and the first sample in the set is found walking forwards; the
// trigger can only fire on a sample at or beyond the threshold (in the
// trigger's direction), after one on the start side of the band level.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "signal/random/random.h"
#include "signal/trigger/trigger_odds.h"
#include "signal/trigger/trigger_pass.h"

namespace emulon {

namespace {

constexpr int64_t kNever = INT64_MAX / 4;
// Runs start short and double while they pass without an event.
constexpr int64_t kFirstRun = 16;
constexpr int64_t kLongestRun = int64_t{1} << 62;

struct Sample {
    int64_t index;
    Side side[2];
    float value;
};

class EventWalk {
public:
    EventWalk(const PassFrame& frame, SearchRandom& random) : frame_(frame), odds_(frame), random_(random) {}

    PassEnd run(const std::atomic<bool>& wanted);

private:
    enum class Gap { BelowThreshold, NotBeyondThreshold, AtOrBeyondThreshold, OffBandStart };
    enum class Decision { None, Clear, Set };
    struct Option {
        Gap gap;
        Condition event;  // the draws of the sample that ends the gap
    };
    // --- randomness ---------------------------------------------------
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
    // Draws the last sample of a gap from first to last whose samples meet
    // `given`, and settles one level's flag by the gap's pairs.
    void endGap(int level, int64_t first, int64_t last, const Condition& given);
    void resolveGap(const Option& option, int64_t first, int64_t last);
    // Takes `next` as the sample after prev_; true when the trigger fires.
    bool advance(const Sample& next);
    void chooseOption(int64_t* runEnd, Option* option);

    const PassFrame& frame_;
    const SampleOdds odds_;
    SearchRandom& random_;
    Sample prev_{};
    bool flag_[2] = {false, false};
    int64_t horizon_ = kFirstRun;
};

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
    const Cuts cuts = odds_.cutsAt(clean);
    const Interval allowed = odds_.interval(cuts, condition);
    int32_t draw = std::min(allowed.begin, kRandomMax);
    if (allowed.size() > 1) {
        draw += std::min(static_cast<int32_t>(uniform() * allowed.size()), allowed.size() - 1);
    }
    return {index,
            {odds_.sideOf(cuts, kBand, draw), odds_.sideOf(cuts, kThreshold, draw)},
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
        const Odds runOdds = odds_.odds(odds_.cutBounds(runFirst, runLast), given, wanted);
        const double bound = runOdds.high;
        if (SampleOdds::worthSplitting(runOdds, length)) {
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
            const Cuts cuts = odds_.cutsAt(frame_.clean(candidate));
            const int32_t within = odds_.interval(cuts, given).size();
            if (within == 0) continue;
            const double probability = static_cast<double>(odds_.interval(cuts, wanted).size()) / within;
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

void EventWalk::endGap(int level, int64_t first, int64_t last, const Condition& given) {
    const Sample end = drawSample(last, given);
    const Decision decision = lastDecision(level, first, end, given);
    if (decision != Decision::None) flag_[level] = decision == Decision::Set;
    prev_ = end;
}

void EventWalk::resolveGap(const Option& option, int64_t first, int64_t last) {
    switch (option.gap) {
        case Gap::BelowThreshold:
            // Every pair within lies on the threshold's start side: its flag
            // clears, and only the band's flag has a history to find.
            if (last > first || prev_.side[kThreshold] == Side::Start) flag_[kThreshold] = false;
            endGap(kBand, first, last, onLevel(kThreshold, kStartSide));
            return;
        case Gap::NotBeyondThreshold:
            // No sample beyond the threshold: its flag, clear before, stays
            // clear, so nothing can fire; samples exactly on it, which a slow
            // signal can hold by the thousand, need no look.
            endGap(kBand, first, last, onLevel(kThreshold, kStartSide | kOnLevel));
            return;
        case Gap::OffBandStart:
            // No sample on the band level's start side: its flag, clear
            // before, stays clear, and nothing can fire.
            endGap(kThreshold, first, last, onLevel(kBand, kOnLevel | kBeyond));
            return;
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
        const CutBounds bounds = odds_.cutBounds(first, last);
        for (int i = 0; i < count; ++i) {
            const Odds optionOdds = odds_.odds(bounds, kAnyDraw, options[i].event);
            if (optionOdds.high < best.high) {
                best = optionOdds;
                *option = options[i];
            }
        }
        *runEnd = last;
        if (!SampleOdds::worthSplitting(best, last - first + 1)) return;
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
    // Each flag is set by a pair that crosses its level strictly: where no
    // sample can lie on both sides of both levels, the pass runs out its
    // window without firing, which needs no look at its samples.
    const SampleRange range = sampleRange(frame.wave);
    const auto crossable = [&range](float level) { return range.lowest < level && level < range.highest; };
    if (!crossable(frame.levels[0]) || !crossable(frame.levels[1])) {
        return {frame.last + 1, false, 0.0f, 0.0f};
    }
    EventWalk walk(frame, random);
    return walk.run(wanted);
}

}  // namespace emulon
