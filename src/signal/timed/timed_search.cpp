// The trigger search of a timed recording. It needs no draw per sample (the
// recording carries its own noise), so whole stretches whose extremes lie on
// one side of both levels are passed at once, and within one recorded
// interval, where the samples are monotonic, only the samples where the
// level zones change are looked at.
#include <cmath>

#include "signal/timed/timed_source.h"

namespace emulon {

namespace {

constexpr double kSearchLoops = 3.0;  // as a periodic source searches three periods
// Extremes within this fraction of a level (or kTinyVolts) count as reaching
// it: the stretch is then walked, not passed.
constexpr double kLevelMargin = 1e-6;
constexpr double kTinyVolts = 1e-30;
constexpr int64_t kNever = int64_t{1} << 60;

int64_t lastIndexWithin(double step, double window) {
    const double count = std::floor(window / step);
    if (!(count < 1e18)) return kNever;
    auto last = static_cast<int64_t>(count);
    while (static_cast<double>(last + 1) * step <= window) ++last;
    while (last > 0 && static_cast<double>(last) * step > window) --last;
    return last;
}

// What every pair of samples within a stretch does to the two flags. Where
// the band flag is clear and every value lies above the band level, no pair
// can set it, and so none fires; only the level flag's end is left unknown.
// Where every value lies below the threshold, no pair can set the level
// flag (and its first clears it): none fires; the band flag's end is left
// unknown.
enum class Stretch { Mixed, Above, Below, Between, BandOutOfReach, LevelOutOfReach };

struct End {
    int64_t index;
    bool found;
    float before;
    float at;
};

}  // namespace

// Values are oriented: a falling trigger negates them and its levels, so
// that one set of rising rules serves both.
struct TimedSource::Walker {
    const TimedSource& source;
    bool dcCoupled;
    double base;
    double step;
    int64_t last;
    float orientation;
    float band;
    float threshold;
    double length;
    bool bandFlag = false;
    bool levelFlag = false;
    // After stretches passed out of the band's reach the level flag is
    // unknown until a pair decides it; it is worked out (from its value at
    // unknownFrom) only where it matters, a pair that sets the band flag
    // ending exactly on the threshold.
    bool levelKnown = true;
    bool levelAtUnknownFrom = false;
    int64_t unknownFrom = 0;
    // The same for the band flag, after stretches out of the threshold's
    // reach, worked out when a pair sets the level flag. At most one of the
    // two flags is unknown at a time.
    bool bandKnown = true;
    bool bandAtUnknownFrom = false;
    int64_t bandUnknownFrom = 0;

    double positionOf(int64_t j) const { return base + static_cast<double>(j) * step; }
    float sample(int64_t j) const {
        double p = positionOf(j);
        if (p >= length) p = std::fmod(p, length);
        return orientation * source.valueAt(p, dcCoupled);
    }
    static void update(bool& flag, float a, float b, float level) {
        if (a < level && b < level) flag = false;
        if (a < level && level < b) flag = true;
    }
    // The pair of samples j - 1 and j.
    bool fires(float a, float b, int64_t j) {
        if (bandKnown || (a < band && (b < band || band < b))) {
            update(bandFlag, a, b, band);
            bandKnown = true;
        }
        const bool decides = a < threshold && (b < threshold || threshold < b);
        if (levelKnown || decides) {
            update(levelFlag, a, b, threshold);
            levelKnown = true;
        } else if (bandFlag) {
            resolveLevel(j);
        }
        if (!bandKnown && levelFlag) {
            // This pair left the band flag as it was.
            bandFlag = resolveBand(j - 1);
            bandKnown = true;
        }
        return bandFlag && levelFlag;
    }
    // The band flag as the pairs from bandUnknownFrom to those ending at
    // sample x leave it: decided by the last pair that starts below the band
    // level, found backwards, unless its end lies on the level exactly.
    bool resolveBand(int64_t x) {
        int64_t high = x;
        for (;;) {
            const int64_t i = lastBelowBand(bandUnknownFrom, high - 1);
            if (i < 0) return bandAtUnknownFrom;
            const float next = sample(i + 1);
            if (band < next) return true;
            if (next < band) return false;
            // The pair (i, i + 1) ends on the level: the one into i decides, if any.
            if (i == bandUnknownFrom) return bandAtUnknownFrom;
            if (sample(i - 1) < band) return false;
            high = i - 1;
        }
    }
    // The last sample from `low` to `high` below the band level, or -1: whole
    // blocks whose values all lie above it are passed, and within one
    // recorded interval (monotonic) the last such sample is found by halving.
    int64_t lastBelowBand(int64_t low, int64_t high) const {
        const std::vector<float>& s = *source.samples_;
        const std::size_t n = s.size();
        int64_t j = high;
        while (j >= low) {
            const double unreduced = std::floor(positionOf(j));
            const double loops = std::floor(unreduced / length);
            auto k = static_cast<std::size_t>(unreduced - loops * length);
            if (k >= n) k = n - 1;
            std::size_t blockStart = k;
            bool passed = false;
            std::size_t size = 1;
            for (std::size_t level = 0; level < source.levels_.size(); ++level) size *= kBlockIntervals;
            for (std::size_t level = source.levels_.size(); level-- > 0; size /= kBlockIntervals) {
                const Extremes& e = source.levels_[level][k / size];
                if (surelyAboveBand(e.lowest, e.highest)) {
                    blockStart = k / size * size;
                    passed = true;
                    break;
                }
            }
            const double startPosition = unreduced - static_cast<double>(k) + static_cast<double>(blockStart);
            const int64_t first = std::max(std::min(firstAtOrBeyond(startPosition), j), low);
            if (!passed) {
                // One interval: its samples from `first` to j, monotonic.
                if (sample(j) < band) return j;
                if (first < j && sample(first) < band) {
                    int64_t below = first;
                    int64_t above = j;
                    while (above - below > 1) {
                        const int64_t middle = below + (above - below) / 2;
                        (sample(middle) < band ? below : above) = middle;
                    }
                    return below;
                }
            }
            j = first - 1;
        }
        return -1;
    }
    bool surelyAboveBand(float lowestRaw, float highestRaw) const {
        double low = volts(lowestRaw) * orientation;
        double high = volts(highestRaw) * orientation;
        if (low > high) std::swap(low, high);
        const double margin =
            kLevelMargin * (std::fabs(low) + std::fabs(high) + std::fabs(band) + std::fabs(threshold)) + kTinyVolts;
        return low - margin > band;
    }
    void leaveBandUnknownFrom(int64_t j) {
        if (!bandKnown) return;
        bandAtUnknownFrom = bandFlag;
        bandUnknownFrom = j;
        bandKnown = false;
    }
    // The level flag as the pairs from unknownFrom to j - 1 leave it.
    void resolveLevel(int64_t j) {
        bool flag = levelAtUnknownFrom;
        float x = sample(unknownFrom);
        for (int64_t i = unknownFrom + 1; i < j; ++i) {
            const float y = sample(i);
            update(flag, x, y, threshold);
            x = y;
        }
        levelFlag = flag;
        levelKnown = true;
    }
    void leaveLevelUnknownFrom(int64_t j) {
        if (!levelKnown) return;
        levelAtUnknownFrom = levelFlag;
        unknownFrom = j;
        levelKnown = false;
    }
    int zone(float v) const {
        if (v < band) return 0;
        if (v == band) return 1;
        if (v < threshold) return 2;
        return v == threshold ? 3 : 4;
    }
    double volts(float raw) const {
        const Line line = source.lineOf(dcCoupled);
        return static_cast<double>(raw) * line.gain + line.shift;
    }
    float previous = 0.0f;  // the sample before the one the walk is at
    Stretch classify(float lowestRaw, float highestRaw) const {
        double low = volts(lowestRaw) * orientation;
        double high = volts(highestRaw) * orientation;
        if (low > high) std::swap(low, high);
        const double margin =
            kLevelMargin * (std::fabs(low) + std::fabs(high) + std::fabs(band) + std::fabs(threshold)) + kTinyVolts;
        if (low - margin > threshold) return Stretch::Above;
        if (high + margin < band) return Stretch::Below;
        if (low - margin > band && high + margin < threshold) return Stretch::Between;
        // The pair into the stretch cannot set the band flag either: a lies above the band too.
        if (bandKnown && !bandFlag && !(previous < band) && low - margin > band) return Stretch::BandOutOfReach;
        if (high + margin < threshold) return Stretch::LevelOutOfReach;
        return Stretch::Mixed;
    }
    // The stretch's pairs after its first, from sample j.
    void pass(Stretch stretch, int64_t j) {
        if (stretch == Stretch::Below) {
            bandFlag = false;
            bandKnown = true;
        }
        if (stretch == Stretch::Below || stretch == Stretch::Between || stretch == Stretch::LevelOutOfReach) {
            levelFlag = false;
            levelKnown = true;
        }
        if (stretch == Stretch::BandOutOfReach) leaveLevelUnknownFrom(j);
        if (stretch == Stretch::LevelOutOfReach) leaveBandUnknownFrom(j);
    }
    // The first search sample at or beyond recording position u (unreduced),
    // or last + 1 when that lies beyond the window.
    int64_t firstAtOrBeyond(double u) const {
        const double guess = std::ceil((u - base) / step);
        if (!(guess < 1e18) || guess > static_cast<double>(last)) return last + 1;
        int64_t j = guess > 0.0 ? static_cast<int64_t>(guess) : 0;
        while (j > 0 && positionOf(j - 1) >= u) --j;
        while (positionOf(j) < u) ++j;
        return j;
    }

    End walkSampleBySample(const std::atomic<bool>& wanted) {
        float a = sample(0);
        for (int64_t j = 1;; ++j) {
            if (j > last) return {last + 1, false, a, a};
            const float b = sample(j);
            if (fires(a, b, j)) return {j, true, a, b};
            a = b;
            if (!wanted.load(std::memory_order_relaxed)) return {j, false, a, a};
        }
    }

    End walkByStretches(const std::atomic<bool>& wanted) {
        const std::vector<float>& s = *source.samples_;
        const std::size_t n = s.size();
        float a = sample(0);
        int64_t j = 1;
        for (;;) {
            if (j > last) return {last + 1, false, a, a};
            if (!wanted.load(std::memory_order_relaxed)) return {j, false, a, a};
            previous = a;
            const double unreduced = std::floor(positionOf(j));
            const double loops = std::floor(unreduced / length);
            auto k = static_cast<std::size_t>(unreduced - loops * length);
            if (k >= n) k = n - 1;
            // The widest block around k whose every pair acts alike, else k's interval.
            Stretch stretch = Stretch::Mixed;
            std::size_t blockEnd = k + 1;
            std::size_t size = 1;
            for (std::size_t level = 0; level < source.levels_.size(); ++level) size *= kBlockIntervals;
            for (std::size_t level = source.levels_.size(); level-- > 0; size /= kBlockIntervals) {
                const Extremes& e = source.levels_[level][k / size];
                stretch = classify(e.lowest, e.highest);
                if (stretch != Stretch::Mixed) {
                    blockEnd = std::min((k / size + 1) * size, n);
                    break;
                }
            }
            if (stretch == Stretch::Mixed) {
                const float first = s[k];
                const float second = s[k + 1 == n ? 0 : k + 1];
                stretch = classify(std::min(first, second), std::max(first, second));
            }
            const double endPosition = unreduced - static_cast<double>(k) + static_cast<double>(blockEnd);
            // At least one sample on, whatever the rounding of so small a step.
            const int64_t end = std::max(j + 1, std::min(firstAtOrBeyond(endPosition), last + 1));
            if (stretch != Stretch::Mixed) {
                const float b = sample(j);
                if (fires(a, b, j)) return {j, true, a, b};
                if (end - 1 > j) {
                    pass(stretch, j);
                    a = sample(end - 1);
                } else {
                    a = b;
                }
                j = end;
                continue;
            }
            // One interval: its samples are monotonic, and pairs within one
            // level zone act alike, so only zone changes are walked.
            while (j < end) {
                const float b = sample(j);
                if (fires(a, b, j)) return {j, true, a, b};
                const int z = zone(b);
                int64_t lastSame = end - 1;
                if (zone(sample(lastSame)) != z) {
                    int64_t low = j;
                    while (lastSame - low > 1) {
                        const int64_t middle = low + (lastSame - low) / 2;
                        (zone(sample(middle)) == z ? low : lastSame) = middle;
                    }
                    lastSame = low;
                }
                a = b;
                if (lastSame > j) {
                    const float c = sample(lastSame);
                    if (fires(b, c, lastSame)) return {lastSame, true, b, c};
                    a = c;
                }
                j = lastSame + 1;
            }
        }
    }
};

TriggerOutcome TimedSource::pass(const TriggerRequest& request, bool dcCoupled, SearchRandom& random,
                                 const std::atomic<bool>& wanted, bool sampleBySample) const {
    const double t0 = random.draw() / 32767000.0 + request.armTick / 1000.0;
    if (!request.isTriggerSource) return {t0, true};
    const double sampleRate = request.sampleRate;
    const double step = positionsPerSecond_ / sampleRate;
    const auto shift = static_cast<int32_t>(-request.triggerDelay / 100.0 * request.sampleCount);
    const float orientation = request.rising ? 1.0f : -1.0f;
    const float threshold = request.thresholdVolts;
    const float hysteresis = request.hysteresisVolts;
    const float bandLevel = request.rising ? threshold - hysteresis : threshold + hysteresis;
    const auto length = static_cast<double>(samples_->size());
    Walker walker{*this,
                  dcCoupled,
                  positionAt(t0 + shift / sampleRate),
                  step,
                  lastIndexWithin(step, kSearchLoops * length),
                  orientation,
                  orientation * bandLevel,
                  orientation * threshold,
                  length};
    const End end = sampleBySample ? walker.walkSampleBySample(wanted) : walker.walkByStretches(wanted);
    double start = t0 + static_cast<double>(end.index) / sampleRate;
    // The firing pair's values in volts, for the interpolated trigger point.
    const double before = orientation * end.before;
    const double at = orientation * end.at;
    if (end.found && request.interpolateTrigger && before != at) {
        start += (1.0 / sampleRate) * (static_cast<double>(threshold) - before) / (at - before);
    }
    if (request.autoTriggerMs != 0) {
        const double cap = t0 + request.autoTriggerMs / 1000.0;
        if (!(start < cap)) start = cap;
    }
    if (!std::isfinite(start)) start = t0;
    return {start, end.found};
}

TriggerOutcome TimedSource::search(const TriggerRequest& request, bool dcCoupled, SearchRandom& random,
                                   const std::atomic<bool>& wanted) const {
    return pass(request, dcCoupled, random, wanted, false);
}

TriggerOutcome TimedSource::searchSampleBySample(const TriggerRequest& request, bool dcCoupled, SearchRandom& random,
                                                 const std::atomic<bool>& wanted) const {
    return pass(request, dcCoupled, random, wanted, true);
}

}  // namespace emulon
