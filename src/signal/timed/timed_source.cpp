#include "signal/timed/timed_source.h"

#include <algorithm>
#include <cmath>

#include "numeric/rounding.h"
#include "signal/block_synthesis.h"

namespace emulon {

namespace {

constexpr double kSnap = 1e-6;
// The tick counter wraps after 2^32 ms.
constexpr double kTickWrapSeconds = 4294967.296;

}  // namespace

TimedSource::TimedSource(std::shared_ptr<const std::vector<float>> samples, const TimedPlayback& playback)
    : samples_(std::move(samples)), playback_(playback) {
    positionsPerSecond_ = playback_.sampleRate * playback_.speed;
    const std::vector<float>& s = *samples_;
    double sum = 0.0;
    for (float v : s) sum += v;
    rawMean_ = sum / static_cast<double>(s.size());
    // Lowest level: blocks of intervals, each block's last sample being the
    // next block's first.
    const std::size_t n = s.size();
    std::vector<Extremes> level;
    for (std::size_t first = 0; first < n; first += kBlockIntervals) {
        const std::size_t end = std::min(first + kBlockIntervals, n);
        float lowest = s[end % n];
        float highest = lowest;
        for (std::size_t i = first; i < end; ++i) {
            lowest = std::min(lowest, s[i]);
            highest = std::max(highest, s[i]);
        }
        level.push_back({lowest, highest});
    }
    levels_.push_back(std::move(level));
    while (levels_.back().size() > 1) {
        const std::vector<Extremes>& below = levels_.back();
        std::vector<Extremes> above;
        for (std::size_t first = 0; first < below.size(); first += kBlockIntervals) {
            const std::size_t end = std::min(first + kBlockIntervals, below.size());
            Extremes e = below[first];
            for (std::size_t i = first + 1; i < end; ++i) {
                e.lowest = std::min(e.lowest, below[i].lowest);
                e.highest = std::max(e.highest, below[i].highest);
            }
            above.push_back(e);
        }
        levels_.push_back(std::move(above));
    }
}

double TimedSource::meanVolts() const { return rawMean_ * playback_.scale + playback_.offset; }

std::size_t TimedSource::summaryBytes() const {
    std::size_t bytes = 0;
    for (const auto& level : levels_) bytes += level.size() * sizeof(Extremes);
    return bytes;
}

double TimedSource::positionAt(double time) const {
    double elapsed = time - playback_.originSeconds;
    // A time past the tick counter's wrap lies before the origin.
    if (elapsed < 0.0) elapsed += kTickWrapSeconds;
    const auto n = static_cast<double>(samples_->size());
    double position = std::fmod(playback_.start * playback_.sampleRate + elapsed * positionsPerSecond_, n);
    if (position < 0.0) position += n;
    return position >= n ? 0.0 : position;
}

TimedSource::Line TimedSource::lineOf(bool dcCoupled) const {
    const double gain = playback_.scale;
    // AC coupling takes the recording's mean, scaled, away; the offset with it.
    return {gain, dcCoupled ? static_cast<double>(playback_.offset) : -rawMean_ * gain};
}

namespace {

// The volts at position k + fraction, between samples a and b: the one formula
// of every read and of the search.
__attribute__((always_inline)) inline float voltsBetween(double a, double b, double fraction, double gain, double shift) {
    // Tick-scale times carry rounding far below a sample: an instant within
    // a millionth of a sample of a recorded one takes that sample exactly.
    fraction = fraction < kSnap ? 0.0 : fraction;
    const double raw = fraction > 1.0 - kSnap ? b : a + fraction * (b - a);
    return roundToFloat(raw * gain + shift);
}

// Where the converter puts v, as every other source's, without a branch:
// clipped to +-full scale, whose levels are the smallest count and one past
// the largest. v x halfScale is exact in single precision (halfScale a power
// of two), so the one rounding is the division's, as in double and rounded.
__attribute__((always_inline)) inline int16_t countOf(float v, float fullScale, float halfScale, int32_t step, int32_t maxCount, bool& clipped) {
    clipped |= std::fabs(v) >= fullScale;
    float within = v < fullScale ? v : fullScale;
    within = within > -fullScale ? within : -fullScale;
    const float q = within * halfScale / fullScale;
    const auto truncated = static_cast<int32_t>(q);
    const int32_t level = truncated - (static_cast<float>(truncated) > q ? 1 : 0);
    const int32_t count = level * step;
    return static_cast<int16_t>(count > maxCount ? maxCount : count);
}

// One run of counts whose positions need no wrap (k + 1 < length), in one
// loop the compiler vectorises, gathers included where the processor has them.
struct RunPlan {
    const float* samples;
    double base;
    double step;
    double gain;
    double shift;
    float fullScale;
    float halfScale;
    int32_t levelShift;  // the converter's step, a power of two
    int32_t maxCount;
};

// In three passes over pieces of kPiece samples, so that the first (the
// positions) and the last (the values and counts) vectorise; the middle one
// gathers the samples either side of each position.
constexpr int32_t kPiece = 256;

__attribute__((always_inline)) inline int32_t countsRunBody(const RunPlan& plan, int32_t first, int32_t end,
                                                            int16_t* out) {
    int32_t clipped = 0;
    int32_t index[kPiece];
    double fraction[kPiece];
    float before[kPiece];  // then the volts
    float after[kPiece];
    for (int32_t from = first; from < end; from += kPiece) {
        const int32_t n = std::min(kPiece, end - from);
        for (int32_t j = 0; j < n; ++j) {
            const double p = plan.base + static_cast<double>(from + j) * plan.step;
            // Positions are below 2^24 here: a signed conversion, which has an instruction.
            const auto k = static_cast<int32_t>(p);
            index[j] = k;
            fraction[j] = p - static_cast<double>(k);
        }
        for (int32_t j = 0; j < n; ++j) {
            before[j] = plan.samples[index[j]];
            after[j] = plan.samples[index[j] + 1];
        }
        for (int32_t j = 0; j < n; ++j) before[j] = voltsBetween(before[j], after[j], fraction[j], plan.gain, plan.shift);
        int16_t* counts = out + from;
        const float fullScale = plan.fullScale;
        for (int32_t j = 0; j < n; ++j) {
            // countOf, written out so that it vectorises (a shift for the step).
            const float v = before[j];
            clipped |= std::fabs(v) >= fullScale ? 1 : 0;
            float within = v < fullScale ? v : fullScale;
            within = within > -fullScale ? within : -fullScale;
            const float q = within * plan.halfScale / fullScale;
            const auto truncated = static_cast<int32_t>(q);
            const int32_t level = truncated - (static_cast<float>(truncated) > q ? 1 : 0);
            const auto count = static_cast<int32_t>(static_cast<uint32_t>(level) << plan.levelShift);
            counts[j] = static_cast<int16_t>(count > plan.maxCount ? plan.maxCount : count);
        }
    }
    return clipped;
}

int32_t countsRunBaseline(const RunPlan& plan, int32_t first, int32_t end, int16_t* out) {
    return countsRunBody(plan, first, end, out);
}

__attribute__((target("avx2"))) int32_t countsRunAvx2(const RunPlan& plan, int32_t first, int32_t end,
                                                      int16_t* out) {
    return countsRunBody(plan, first, end, out);
}

using CountsRun = int32_t (*)(const RunPlan&, int32_t, int32_t, int16_t*);

CountsRun countsRun() {
    static const CountsRun run =
        synthesisKernelAvailable(SynthesisKernel::Avx2) ? countsRunAvx2 : countsRunBaseline;
    return run;
}

}  // namespace

float TimedSource::valueAt(double position, bool dcCoupled) const {
    const std::vector<float>& s = *samples_;
    const std::size_t n = s.size();
    auto k = static_cast<std::size_t>(position);
    if (k >= n) k = n - 1;
    const Line line = lineOf(dcCoupled);
    return voltsBetween(s[k], s[k + 1 == n ? 0 : k + 1], position - static_cast<double>(k), line.gain, line.shift);
}

template <typename Sink, typename Run>
void TimedSource::walk(double startTime, float sampleRate, int32_t count, bool dcCoupled, Sink&& sink,
                       Run&& run) const {
    const std::size_t n = samples_->size();
    const auto length = static_cast<double>(n);
    const double last = length - 1.0;  // from here on the next sample is the first again
    const Line line = lineOf(dcCoupled);
    const double step = positionsPerSecond_ / static_cast<double>(sampleRate);
    double base = positionAt(startTime);
    int32_t i = 0;
    while (i < count) {
        const double position = base + static_cast<double>(i) * step;
        if (position >= length) {
            // Past the loop's end: the base moves back by whole loops.
            base -= std::floor(position / length) * length;
            const double again = base + static_cast<double>(i) * step;
            if (again >= length || again < 0.0) {
                // Rounding left it outside: this sample alone is reduced.
                sink(i, valueAt(std::fmod(position, length), dcCoupled));
                ++i;
            }
            continue;
        }
        if (position >= last) {
            sink(i, valueAt(position, dcCoupled));
            ++i;
            continue;
        }
        // A run of positions below the last sample: no wrap and no check.
        const double room = std::ceil((last - base) / step);
        int32_t end = room < static_cast<double>(count) ? static_cast<int32_t>(std::max(room, 0.0)) : count;
        while (end > i && base + static_cast<double>(end - 1) * step >= last) --end;
        while (end < count && base + static_cast<double>(end) * step < last) ++end;
        run(base, step, line, i, end);
        i = end;
    }
}

void TimedSource::fill(double startTime, float sampleRate, int32_t count, bool dcCoupled, float* out) const {
    const float* s = samples_->data();
    walk(startTime, sampleRate, count, dcCoupled, [out](int32_t i, float v) { out[i] = v; },
         [s, out](double base, double step, Line line, int32_t first, int32_t end) {
             for (int32_t i = first; i < end; ++i) {
                 const double p = base + static_cast<double>(i) * step;
                 const auto k = static_cast<int32_t>(p);
                 out[i] = voltsBetween(s[k], s[k + 1], p - static_cast<double>(k), line.gain, line.shift);
             }
         });
}

bool TimedSource::fillCounts(double startTime, float sampleRate, int32_t count, bool dcCoupled,
                             const CountScale& scale, int16_t* out) const {
    const float fullScale = scale.fullScale;
    if (fullScale == 0.0f) {
        for (int32_t i = 0; i < count; ++i) out[i] = 0;
        return false;
    }
    const auto halfScale = static_cast<float>(scale.halfScale);
    const int32_t step = scale.step;
    const int32_t maxCount = scale.maxCount;
    bool clipped = false;
    int32_t shift = 0;
    while ((1 << shift) < step) ++shift;
    const CountsRun kernel = countsRun();
    walk(
        startTime, sampleRate, count, dcCoupled,
        [&](int32_t i, float v) { out[i] = countOf(v, fullScale, halfScale, step, maxCount, clipped); },
        [&](double base, double positionStep, Line line, int32_t first, int32_t end) {
            const RunPlan plan{samples_->data(), base,      positionStep, line.gain, line.shift,
                               fullScale,        halfScale, shift,        maxCount};
            clipped |= kernel(plan, first, end, out) != 0;
        });
    return clipped;
}

}  // namespace emulon
