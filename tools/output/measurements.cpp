#include "measurements.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace emulon::output {

namespace {

// A period spans at least this many samples, else it is an alias.
constexpr double kFewestSamplesPerPeriod = 4.0;
// Successive periods differ from their mean by at most this fraction, else
// the crossings are noise.
constexpr double kPeriodSpread = 0.2;
constexpr double kHysteresisOfPeakToPeak = 0.1;

struct Crossing {
    double at;  // fractional sample index where the middle level is passed
    bool rising;
};

// Where the signal passes level between samples i - 1 and i.
double between(const std::vector<double>& v, std::size_t i, double level) {
    const double step = v[i] - v[i - 1];
    return step == 0.0 ? static_cast<double>(i) : static_cast<double>(i - 1) + (level - v[i - 1]) / step;
}

// Crossings of middle, each counted once the signal has gone past it by
// band on the far side after having been past it by band on the near side.
std::vector<Crossing> crossingsOf(const std::vector<double>& v, double middle, double band) {
    std::vector<Crossing> crossings;
    int side = 0;  // -1 below middle - band, +1 above middle + band
    for (std::size_t i = 0; i < v.size(); ++i) {
        const int now = v[i] < middle - band ? -1 : v[i] > middle + band ? 1 : 0;
        if (now == 0 || now == side) continue;
        if (side != 0) {
            // The last passage of the middle level before i.
            std::size_t k = i;
            while (k > 0 && (now > 0 ? v[k - 1] >= middle : v[k - 1] < middle)) --k;
            if (k > 0) crossings.push_back({between(v, k, middle), now > 0});
        }
        side = now;
    }
    return crossings;
}

// The time from the low to the high level of the edge through the middle at
// crossing, searched no further than from to to; none when the edge is cut.
std::optional<double> edgeTime(const std::vector<double>& v, const Crossing& crossing, std::size_t from,
                               std::size_t to, double low, double high) {
    const double start = crossing.rising ? low : high, end = crossing.rising ? high : low;
    const auto past = [&](double value, double level) { return crossing.rising ? value >= level : value <= level; };
    auto centre = static_cast<std::size_t>(crossing.at);
    std::size_t before = centre;
    while (before > from && past(v[before], start)) --before;
    if (past(v[before], start)) return std::nullopt;
    std::size_t after = centre + 1;
    while (after < to && !past(v[after], end)) ++after;
    if (after >= to) return std::nullopt;
    std::size_t first = before + 1;  // the first sample past the start level
    return between(v, after, end) - between(v, first, start);
}

}  // namespace

std::optional<Measurements> measure(const Recording& recording, const Trace& trace, double knownFrequency) {
    const std::size_t n = trace.counts.size();
    if (n == 0) return std::nullopt;
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = recording.volts(trace, i);
    Measurements m;
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    m.min = *low;
    m.max = *high;
    m.peakToPeak = m.max - m.min;
    double sum = 0.0, squares = 0.0;
    for (double value : v) {
        sum += value;
        squares += value * value;
    }
    m.mean = sum / static_cast<double>(n);
    m.rms = std::sqrt(squares / static_cast<double>(n));
    const double interval = recording.intervalSeconds;
    if (!(m.peakToPeak > 0.0) || !(interval > 0.0)) return m;

    const double middle = (m.max + m.min) / 2.0;
    const auto crossings = crossingsOf(v, middle, m.peakToPeak * kHysteresisOfPeakToPeak);
    std::vector<double> rises;
    for (const auto& crossing : crossings)
        if (crossing.rising) rises.push_back(crossing.at);

    // A signal faster than the samples can follow shows as an alias, whatever its crossings.
    const bool knownAliased = knownFrequency > 0.0 && knownFrequency * interval * kFewestSamplesPerPeriod > 1.0;
    bool periodic = false;
    if (rises.size() >= 3) {
        const double period = (rises.back() - rises.front()) / static_cast<double>(rises.size() - 1);
        bool regular = true;
        for (std::size_t k = 1; k < rises.size(); ++k)
            regular = regular && std::fabs(rises[k] - rises[k - 1] - period) <= kPeriodSpread * period;
        // Irregular crossings are noise: nothing timed is shown of them.
        if (!regular) return m;
        if (knownAliased || period < kFewestSamplesPerPeriod) return m;
        periodic = true;
        m.period = period * interval;
        m.frequency = 1.0 / *m.period;
    }
    if (knownAliased) return m;

    const double tenth = m.min + 0.1 * m.peakToPeak, ninetieth = m.min + 0.9 * m.peakToPeak;
    double riseSum = 0.0, fallSum = 0.0, highTime = 0.0;
    int risesTimed = 0, fallsTimed = 0;
    for (std::size_t c = 0; c < crossings.size(); ++c) {
        const std::size_t from = c == 0 ? 0 : static_cast<std::size_t>(crossings[c - 1].at) + 1;
        const std::size_t to = c + 1 == crossings.size() ? n : static_cast<std::size_t>(crossings[c + 1].at) + 1;
        if (const auto time = edgeTime(v, crossings[c], from, to, tenth, ninetieth)) {
            (crossings[c].rising ? riseSum : fallSum) += *time;
            ++(crossings[c].rising ? risesTimed : fallsTimed);
        }
        // High from a rise to the next fall, within the whole periods.
        if (periodic && crossings[c].rising && c + 1 < crossings.size() && crossings[c].at < rises.back())
            highTime += crossings[c + 1].at - crossings[c].at;
    }
    if (risesTimed > 0) m.riseTime = riseSum / risesTimed * interval;
    if (fallsTimed > 0) m.fallTime = fallSum / fallsTimed * interval;
    if (periodic) m.dutyCycle = highTime / (rises.back() - rises.front());
    return m;
}

}  // namespace emulon::output
