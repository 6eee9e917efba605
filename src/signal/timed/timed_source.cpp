#include "signal/timed/timed_source.h"

#include <algorithm>
#include <cmath>

#include "numeric/rounding.h"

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

float TimedSource::valueAt(double position, bool dcCoupled) const {
    const std::vector<float>& s = *samples_;
    const std::size_t n = s.size();
    auto k = static_cast<std::size_t>(position);
    if (k >= n) k = n - 1;
    double fraction = position - static_cast<double>(k);
    // Tick-scale times carry rounding far below a sample: an instant within
    // a millionth of a sample of a recorded one takes that sample exactly.
    if (fraction < kSnap) fraction = 0.0;
    if (fraction > 1.0 - kSnap) fraction = 1.0;
    const double a = s[k];
    const double b = s[k + 1 == n ? 0 : k + 1];
    const double raw = fraction == 1.0 ? b : a + fraction * (b - a);
    const double volts = dcCoupled ? raw * playback_.scale + playback_.offset : (raw - rawMean_) * playback_.scale;
    return roundToFloat(volts);
}

void TimedSource::fillFrom(double& base, double step, int32_t first, int32_t count, bool dcCoupled,
                           float* out) const {
    const auto n = static_cast<double>(samples_->size());
    for (int32_t i = 0; i < count; ++i) {
        const double index = static_cast<double>(first + i);
        double position = base + index * step;
        if (position >= n) {
            // Past the loop's end: the base moves back by whole loops.
            base -= std::floor(position / n) * n;
            position = base + index * step;
            if (position >= n || position < 0.0) position = std::fmod(std::fabs(position), n);
        }
        out[i] = valueAt(position, dcCoupled);
    }
}

void TimedSource::fill(double startTime, float sampleRate, int32_t count, bool dcCoupled, float* out) const {
    double base = positionAt(startTime);
    fillFrom(base, positionsPerSecond_ / static_cast<double>(sampleRate), 0, count, dcCoupled, out);
}

bool TimedSource::fillCounts(double startTime, float sampleRate, int32_t count, bool dcCoupled,
                             const CountScale& scale, int16_t* out) const {
    constexpr int32_t kChunk = 1024;
    float volts[kChunk];
    const float fullScale = scale.fullScale;
    const auto halfScale = static_cast<double>(scale.halfScale);
    bool clipped = false;
    double base = positionAt(startTime);
    const double step = positionsPerSecond_ / static_cast<double>(sampleRate);
    for (int32_t first = 0; first < count; first += kChunk) {
        const int32_t n = std::min(kChunk, count - first);
        int16_t* counts = out + first;
        if (fullScale == 0.0f) {
            for (int32_t i = 0; i < n; ++i) counts[i] = 0;
            continue;
        }
        fillFrom(base, step, first, n, dcCoupled, volts);
        for (int32_t i = 0; i < n; ++i) {
            const float v = volts[i];
            if (v >= fullScale) {
                counts[i] = scale.maxCount;
                clipped = true;
            } else if (v <= -fullScale) {
                counts[i] = scale.minCount;
                clipped = true;
            } else {
                // As the converter of every other source: q rounded to single before the floor.
                const double q = roundToDouble(static_cast<double>(v) * halfScale / static_cast<double>(fullScale));
                counts[i] = static_cast<int16_t>(static_cast<int32_t>(std::floor(roundToFloat(q))) * scale.step);
            }
        }
    }
    return clipped;
}

}  // namespace emulon
