// TimedSource: a recorded trace replayed at its own sample rate, looped, on
// the unit's clock from the moment its unit opened. Between two recorded
// samples the value is interpolated linearly; no noise is added.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "signal/count_scale.h"
#include "signal/trigger/trigger_search.h"

namespace emulon {

struct TimedPlayback {
    double sampleRate;  // of the recording, Hz
    float scale = 1.0f;
    float offset = 0.0f;     // volts, added after the scale
    double speed = 1.0;      // recording seconds per unit second
    double start = 0.0;      // recording seconds at the unit's time 0
    double originSeconds = 0.0;  // the unit's time 0 on the tick counter's scale
};

class TimedSource final : public OwnSearch {
public:
    // Recording intervals per block of the lowest level of extremes, and the
    // factor from one level to the next.
    static constexpr std::size_t kBlockIntervals = 64;

    // samples: at least 2, all finite.
    TimedSource(std::shared_ptr<const std::vector<float>> samples, const TimedPlayback& playback);

    // count voltages from startTime (seconds, tick scale) at sampleRate.
    void fill(double startTime, float sampleRate, int32_t count, bool dcCoupled, float* out) const;
    // The same voltages as counts on scale; true when any clipped.
    bool fillCounts(double startTime, float sampleRate, int32_t count, bool dcCoupled, const CountScale& scale,
                    int16_t* out) const;

    // One trigger pass over three loops of the recording at most, skipping
    // the stretches whose extremes cannot fire it.
    TriggerOutcome search(const TriggerRequest& request, bool dcCoupled, SearchRandom& random,
                          const std::atomic<bool>& wanted) const override;
    // The same pass sample by sample: the reference of the one above.
    TriggerOutcome searchSampleBySample(const TriggerRequest& request, bool dcCoupled, SearchRandom& random,
                                        const std::atomic<bool>& wanted) const;

    std::size_t length() const { return samples_->size(); }
    // The volts of the recording's mean, which AC coupling removes.
    double meanVolts() const;
    // Bytes held beside the samples (the extremes for the search).
    std::size_t summaryBytes() const;

    // The volts at recording position p (in samples, in [0, length)).
    float valueAt(double position, bool dcCoupled) const;
    // The recording position of the tick-scale time t, reduced to [0, length).
    double positionAt(double time) const;

private:
    struct Extremes {
        float lowest;
        float highest;
    };
    struct Walker;

    // volts = recorded value x gain + shift, for one coupling.
    struct Line {
        double gain;
        double shift;
    };
    Line lineOf(bool dcCoupled) const;
    // Hands sink(i, volts) the samples of a read that wrap or lie in the
    // loop's last interval, and run(base, step, line, first, end) the runs
    // between, whose positions base + i x step need neither.
    template <typename Sink, typename Run>
    void walk(double startTime, float sampleRate, int32_t count, bool dcCoupled, Sink&& sink, Run&& run) const;
    TriggerOutcome pass(const TriggerRequest& request, bool dcCoupled, SearchRandom& random,
                        const std::atomic<bool>& wanted, bool sampleBySample) const;

    std::shared_ptr<const std::vector<float>> samples_;
    TimedPlayback playback_;
    double positionsPerSecond_;  // of unit time
    double rawMean_;
    // levels_[L][b]: extremes of samples b x size .. (b + 1) x size (the next
    // block's first included, wrapping), size = kBlockIntervals^(L + 1).
    std::vector<std::vector<Extremes>> levels_;
};

}  // namespace emulon
