// The samples of one capture or stream as the writers take them: times as
// whole counts of one of the driver's time units, and each channel's counts
// with its scale.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace emulon::output {

// Leaves the elements a resize adds unset: a read overwrites them all, and
// zero-filling millions first would cost as much as the read itself.
template <typename T>
struct UnsetOnResize : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetOnResize<U>;
    };
    UnsetOnResize() = default;
    template <typename U>
    UnsetOnResize(const UnsetOnResize<U>&) noexcept {}

    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* place, Arguments&&... arguments) {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
};

template <typename T>
using SampleBuffer = std::vector<T, UnsetOnResize<T>>;

struct Trace {
    char name = 'A';
    double fullScaleVolts = 1.0;
    bool dcCoupled = true;
    SampleBuffer<int16_t> counts;
};

// Where the trigger sits, for the screen's markers.
struct TriggerMark {
    std::string source;  // "A" to "D" or "ext"
    int trace = -1;      // index into traces of the source channel, -1 when it has none
    double levelVolts = 0.0;
    bool rising = true;
    int delayPercent = 0;
};

// The times of a block: sample i at (i + first) * step time units, rounded
// halves away from zero as std::llround rounds, in instructions the compiler
// inlines rather than a call per sample (the fraction left by truncation is
// exact for every |value| < 2^63).
struct BlockTimes {
    double first = 0.0;
    double step = 1.0;

    long long at(std::size_t i) const {
        const double value = (static_cast<double>(i) + first) * step;
        auto whole = static_cast<long long>(value);
        const double fraction = value - static_cast<double>(whole);
        if (fraction >= 0.5) ++whole;
        if (fraction <= -0.5) --whole;
        return whole;
    }
};

struct Recording {
    std::string model;
    std::string timeUnit = "ns";  // symbol of the unit of times: fs, ps, ns, us, ms or s
    double secondsPerTimeUnit = 1e-9;
    double intervalSeconds = 0.0;
    // Volts = count / countsPerFullScale * full scale, as the driver converts.
    double countsPerFullScale = 32768.0;
    // The times of the samples as read (a stream's); a block's follow from
    // blockTimes instead, and need no buffer. 64 bits: a block's times in its
    // finest unit can pass 2^31 (the driver's own are signed 32-bit and wrap there).
    SampleBuffer<int64_t> times;
    std::optional<BlockTimes> blockTimes;
    std::vector<Trace> traces;
    std::optional<TriggerMark> trigger;
    // The sample at the trigger point, counted from the first; it lies
    // outside the block when the delay puts the trigger before or after it.
    std::optional<long long> triggerSample;

    std::size_t sampleCount() const { return traces.empty() ? times.size() : traces.front().counts.size(); }
    double volts(const Trace& trace, std::size_t i) const {
        return trace.counts[i] / countsPerFullScale * trace.fullScaleVolts;
    }
    // Sample i's time in timeUnit.
    long long time(std::size_t i) const { return blockTimes ? blockTimes->at(i) : times[i]; }
    double seconds(std::size_t i) const { return time(i) * secondsPerTimeUnit; }
    std::optional<long long> triggerIndex() const { return triggerSample; }
};

// The times of a block of samples `step` time units apart, the first
// `delayPercent` of the block of `count` away from the trigger (time 0), as
// the driver places them, but without its 32-bit wrap and with the step
// unrounded; the trigger sample follows from the same delay.
void setBlockTimes(Recording& recording, std::size_t count, double step, int delayPercent);

}  // namespace emulon::output
