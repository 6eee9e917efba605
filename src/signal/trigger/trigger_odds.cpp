#include "signal/trigger/trigger_odds.h"

#include <cmath>

#include "signal/data/stored_waveforms.h"
#include "signal/wave_type.h"

namespace emulon {

namespace {

// Candidates a run of samples may be expected to hold before it is split.
constexpr double kCandidatesPerRun = 4.0;
// Entries of a recording looked through for a run's extremes; a longer run
// is split.
constexpr int32_t kLongestRecordingScan = 256;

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

}  // namespace

int32_t firstDrawPast(double clean, float amplitude, float level, bool orEqual) {
    const auto past = [&](int32_t draw) {
        const float value = withNoise(clean, amplitude, draw);
        return orEqual ? value > level : value >= level;
    };
    // The value rises with the draw by about `unit` a draw: the level's own
    // draw, then a search outwards from it in doubling steps, which the
    // rounding to single precision keeps to a step or two.
    const double unit = static_cast<double>(amplitude) * kNoiseFraction / kRandomMax;
    const double estimate = std::ceil((static_cast<double>(level) - clean) / unit);
    int32_t guess = kDraws / 2;
    if (estimate <= 0.0) guess = 0;
    if (estimate >= kDraws - 1) guess = kDraws - 1;
    if (estimate > 0.0 && estimate < kDraws - 1) guess = static_cast<int32_t>(estimate);
    // The answer lies in [low, high]; high = kDraws when no draw is past.
    int32_t low = 0;
    int32_t high = kDraws;
    if (past(guess)) {
        high = guess;
        for (int32_t step = 1; high > low; step *= 2) {
            const int32_t probe = std::max(high - step, low);
            if (!past(probe)) {
                low = probe + 1;
                break;
            }
            high = probe;
        }
    } else {
        low = guess + 1;
        for (int32_t step = 1; low < high; step *= 2) {
            const int32_t probe = std::min(low + step - 1, high - 1);
            if (past(probe)) {
                high = probe;
                break;
            }
            low = probe + 1;
        }
    }
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (past(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

SampleOdds::SampleOdds(const PassFrame& frame) : frame_(frame) {
    // The largest noise a draw adds, less a little for its rounding.
    noiseSpan_ = static_cast<double>(withNoise(0.0, frame.wave.amplitude, kRandomMax)) * (1.0 - 1e-6);
}

int32_t SampleOdds::countBelow(double clean, float level, bool orEqual) const {
    return firstDrawPast(clean, frame_.wave.amplitude, level, orEqual);
}

Cuts SampleOdds::cutsAt(double clean) const {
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

Interval SampleOdds::interval(const Cuts& cuts, const Condition& condition) const {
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

Side SampleOdds::sideOf(const Cuts& cuts, int level, int32_t draw) const {
    const bool below = draw < cuts.below[level];
    const bool above = draw >= cuts.notAbove[level];
    if (!below && !above) return Side::On;
    return below == frame_.rising ? Side::Start : Side::Beyond;
}

bool SampleOdds::exactBounds(int64_t first, int64_t last, double* low, double* high) const {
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

CutBounds SampleOdds::cutBounds(int64_t first, int64_t last) const {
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

Odds SampleOdds::odds(const CutBounds& bounds, const Condition& given, const Condition& target) const {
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

bool SampleOdds::worthSplitting(const Odds& odds, int64_t length) {
    // Candidates are cheap while the bound is close to every sample's own
    // probability; a loose bound over many samples wastes them.
    return length > 1 && odds.high * static_cast<double>(length) > kCandidatesPerRun && odds.low < odds.high / 2;
}

}  // namespace emulon
