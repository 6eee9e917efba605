// The samples of one capture or stream as the writers take them: times in the
// driver's own integer time unit, and each channel's counts with its scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emulon::output {

struct Trace {
    char name = 'A';
    double fullScaleVolts = 1.0;
    bool dcCoupled = true;
    std::vector<int16_t> counts;
};

// Where the trigger sits, for the screen's markers.
struct TriggerMark {
    std::string source;  // "A" to "D" or "ext"
    int trace = -1;      // index into traces of the source channel, -1 when it has none
    double levelVolts = 0.0;
    bool rising = true;
    int delayPercent = 0;
};

struct Recording {
    std::string model;
    std::string timeUnit = "ns";  // symbol of the unit of times: fs, ps, ns, us, ms or s
    double secondsPerTimeUnit = 1e-9;
    double intervalSeconds = 0.0;
    // Volts = count / countsPerFullScale * full scale, as the driver converts.
    double countsPerFullScale = 32768.0;
    std::vector<int32_t> times;
    std::vector<Trace> traces;
    std::optional<TriggerMark> trigger;

    std::size_t sampleCount() const { return times.size(); }
    double volts(const Trace& trace, std::size_t i) const {
        return trace.counts[i] / countsPerFullScale * trace.fullScaleVolts;
    }
    double seconds(std::size_t i) const { return times[i] * secondsPerTimeUnit; }
    // The first sample at or after the trigger (time 0), or none.
    std::optional<std::size_t> triggerIndex() const;
};

}  // namespace emulon::output
