/*
 * Feeds measure() with traces made from formulas, so that the right answers follow from the shape
 * and not from a stored result. recordingOf turns a function of the phase into counts, and the
 * table pairs each shape with its expected figures or with -1 where measure() must leave the value
 * out. Separate tests cover the levels of a sine and a trace without samples.
 */
#include "measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace emulon::output {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInterval = 1e-6;  // seconds a sample

// count samples of shape(t in periods) in volts on a 1 V full scale.
Recording recordingOf(std::size_t count, const std::function<double(double)>& volts, double samplesPerPeriod) {
    Recording recording;
    recording.intervalSeconds = kInterval;
    Trace trace;
    trace.fullScaleVolts = 1.0;
    // 0.8 V becomes 26214 counts, which reads back as 26214 / 32768 = 0.799988 V; the tolerances
    // of the tests leave room for this.
    for (std::size_t i = 0; i < count; ++i)
        trace.counts.push_back(static_cast<int16_t>(std::lround(volts(i / samplesPerPeriod) * 32767.0)));
    recording.traces.push_back(trace);
    return recording;
}

// Taking the phase less its floor repeats the shape every period. At 100 samples a period and duty
// 0.25, samples 0 to 24 are high and sample 25, at 0.25 itself, is low.
double square(double phase, double duty) { return phase - std::floor(phase) < duty ? 0.8 : -0.8; }
double sine(double phase) { return 0.8 * std::sin(2 * kPi * phase); }

struct Case {
    const char* name;
    std::size_t count;
    double samplesPerPeriod;
    std::function<double(double)> volts;
    double knownFrequency;
    // Expected, or a negative number where nothing can be had.
    double frequency, dutyCycle, riseTime;
};

TEST(Measurements, SignalsOfKnownShape) {
    // The time from 10 % to 90 % of the swing, which is from -0.8 to 0.8 of the amplitude: a ratio
    // here, not the sine's 0.8 V. That is 2 * asin(0.8) / (2 * pi) = 0.295 of a period, or about
    // 18.9 of its 64 samples.
    const double sineEdge = 2 * std::asin(0.8) / (2 * kPi) * 64 * kInterval;
    // The fixed seed repeats the same noise in each run.
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> uniform(-0.01, 0.01);
    const Case cases[] = {
        {"square, 25 %", 1000, 100, [](double p) { return square(p, 0.25); }, 0, 1e4, 0.25, 0.8 * kInterval},
        {"square, 50 %", 1000, 100, [](double p) { return square(p, 0.5); }, 0, 1e4, 0.5, 0.8 * kInterval},
        {"sine", 640, 64, sine, 0, 1e6 / 64, 0.5, sineEdge},
        // Two rising crossings are one period: too few to tell a frequency; an edge is still an edge.
        {"a period and a half", 96, 64, sine, 0, -1, -1, sineEdge},
        {"noise", 2000, 1, [&](double) { return uniform(noise); }, 0, -1, -1, -1},
        {"three samples a period", 300, 3, sine, 0, -1, -1, -1},
        // A 0.9 MHz sine at 1 MS/s shows as a regular 0.1 MHz one: known, it is an alias.
        {"a known alias", 1000, 1.0 / 0.9, sine, 0.9e6, -1, -1, -1},
        {"flat", 500, 10, [](double) { return 0.25; }, 0, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Recording recording = recordingOf(c.count, c.volts, c.samplesPerPeriod);
        const auto m = measure(recording, recording.traces[0], c.knownFrequency);
        // Ends the whole test on failure, as m is dereferenced from here on.
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->peakToPeak, m->max - m->min, 1e-12);
        // A negative frequency stands for period and duty cycle too. Edges are judged apart, since
        // a period and a half has edges but no frequency.
        if (c.frequency < 0) {
            EXPECT_FALSE(m->frequency);
            EXPECT_FALSE(m->period);
            EXPECT_FALSE(m->dutyCycle);
        } else {
            ASSERT_TRUE(m->frequency && m->period && m->dutyCycle);
            EXPECT_NEAR(*m->frequency, c.frequency, c.frequency * 1e-3);
            EXPECT_DOUBLE_EQ(*m->period, 1.0 / *m->frequency);
            EXPECT_NEAR(*m->dutyCycle, c.dutyCycle, 0.01);
        }
        if (c.riseTime < 0) {
            EXPECT_FALSE(m->riseTime);
            EXPECT_FALSE(m->fallTime);
        } else {
            ASSERT_TRUE(m->riseTime && m->fallTime);
            EXPECT_NEAR(*m->riseTime, c.riseTime, kInterval);
            EXPECT_NEAR(*m->fallTime, c.riseTime, kInterval);
        }
    }
}

TEST(Measurements, LevelsOfASine) {
    // 6400 samples are 100 whole periods, so the mean is 0 and the RMS is the amplitude over the
    // root of 2. Sample 16 of a period falls right on the peak.
    const Recording recording = recordingOf(6400, sine, 64);
    const auto m = measure(recording, recording.traces[0]);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->min, -0.8, 1e-4);
    EXPECT_NEAR(m->max, 0.8, 1e-4);
    EXPECT_NEAR(m->mean, 0.0, 1e-4);
    EXPECT_NEAR(m->rms, 0.8 / std::sqrt(2.0), 1e-4);
}

TEST(Measurements, NoneOfAnEmptyTrace) {
    Recording recording;
    recording.intervalSeconds = kInterval;
    recording.traces.emplace_back();
    EXPECT_FALSE(measure(recording, recording.traces[0]));
}

}  // namespace
}  // namespace emulon::output
