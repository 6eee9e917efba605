/*
 * Draws random synthesis cases from a seeded generator and counts where synthesiseCountsWith, on
 * the requested kernel, departs from previousSynthesiseCounts on the baseline kernel. Each pass of
 * the loop fills one Case, runs both paths on it into separate buffers and adds up unequal samples
 * and clip flags; the first case that differs is also put into words. The draws share one
 * generator, so adding or removing one changes the cases that follow.
 */
#include "signal/reference/kernel_sweep.h"

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "signal/data/stored_waveforms.h"
#include "signal/reference/previous_synthesis.h"

namespace emulon::reference {

namespace {

// Sizes both output buffers, so the drawn count, at most 1 + 5999, must not exceed it.
constexpr int32_t kLongestBlock = 6000;

struct Case {
    Waveform wave;
    double startPhase;
    double phaseStep;
    int32_t count;
    NoiseKey noise;
    uint64_t firstPosition;
    std::size_t scale;
    // Kept for describe() alone; the synthesis receives them only as startPhase and phaseStep.
    float frequency;
    float sampleRate;
};

std::string describe(const Case& c) {
    std::ostringstream text;
    // 17 significant digits let a printed double be read back to the same value.
    text.precision(17);
    text << "wave " << c.wave.waveType << (c.wave.on ? "" : " off") << (c.wave.recording != nullptr ? " recorded" : "")
         << " amplitude " << c.wave.amplitude << " offset " << c.wave.offset << (c.wave.dcCoupled ? " DC" : " AC")
         << " scale " << c.scale << " " << c.frequency << " Hz at " << c.sampleRate
         << " S/s, start phase " << c.startPhase << ", " << c.count << " samples from position " << c.firstPosition;
    return text.str();
}

}  // namespace

// `scales` must not be empty, as its size is the divisor when a scale is drawn.
SweepResult compareWithPrevious(SynthesisKernel kernel, const std::vector<CountScale>& scales, int64_t cases,
                                uint64_t seed) {
    SweepResult result;
    std::mt19937_64 draw(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<float> recording(4099);
    std::vector<int16_t> expected(kLongestBlock);
    std::vector<int16_t> actual(kLongestBlock);
    while (result.cases < cases) {
        Case c{};
        c.scale = static_cast<std::size_t>(draw() % scales.size());
        const CountScale& scale = scales[c.scale];
        c.wave.on = draw() % 30 != 0;
        c.wave.waveType = static_cast<int32_t>(draw() % 10);  // 9: no wave, noise alone
        c.wave.amplitude = static_cast<float>(std::min(100.0, std::pow(10.0, -2.0 + 4.0 * unit(draw))));
        c.wave.offset = static_cast<float>((unit(draw) - 0.5) * (draw() % 4 == 0 ? 20.0 : 2.0));
        c.wave.dcCoupled = draw() % 2 == 0;
        if (isStoredWave(c.wave.waveType)) {
            // The table mean is in mV, hence the division by 1000.
            c.wave.offset = static_cast<float>(tableMean(storedWaveform(c.wave.waveType), kStoredWaveformLength) / 1000.0);
        }
        if (draw() % 20 == 0) {
            const auto length = static_cast<int32_t>(1 + draw() % recording.size());
            for (int32_t i = 0; i < length; ++i) {
                // The factor 1 to 7 is drawn anew for each sample, so the recording is jagged
                // rather than a smooth sine.
                recording[i] = static_cast<float>(std::sin(0.01 * i * (1 + draw() % 7)) * c.wave.amplitude);
            }
            c.wave.recording = recording.data();
            c.wave.recordingLength = length;
            c.wave.offset = recordingMean(recording.data(), length);
        }
        c.frequency = static_cast<float>(std::pow(10.0, -2.0 + 13.0 * unit(draw)));
        c.sampleRate = static_cast<float>(std::pow(10.0, 3.0 + 7.3 * unit(draw)));
        const double startTimes[] = {0.0, 1e3 * unit(draw), 4294967.295 * unit(draw)};
        const double startTime = startTimes[draw() % 3];
        const double omega = static_cast<double>(c.frequency) * kTwoPi;
        c.startPhase = std::fmod(omega * startTime, kTwoPi);
        c.phaseStep = omega / static_cast<double>(c.sampleRate);
        c.count = static_cast<int32_t>(1 + draw() % (draw() % 3 == 0 ? kLongestBlock : 700));
        c.noise = draw();
        // A quarter of the cases start just below 2^32, where the noise stream word changes: from
        // 2^32 - 100, sample 100 is the first on the new word. The random shift spreads the other
        // starts over all magnitudes.
        c.firstPosition = draw() % 4 == 0 ? (uint64_t{1} << 32) - draw() % 2000 : draw() >> (draw() % 64);
        const bool expectedClip = previousSynthesiseCounts(SynthesisKernel::Baseline, c.wave, c.startPhase, c.phaseStep,
                                                           c.count, c.noise, c.firstPosition, scale, expected.data());
        const bool actualClip = synthesiseCountsWith(kernel, c.wave, c.startPhase, c.phaseStep, c.count, c.noise,
                                                     c.firstPosition, scale, actual.data());
        int64_t unequal = 0;
        // Only the first c.count entries belong to this case; later ones may remain from a longer
        // block.
        for (int32_t i = 0; i < c.count; ++i) unequal += expected[i] != actual[i] ? 1 : 0;
        if ((unequal != 0 || expectedClip != actualClip) && result.firstDifference.empty()) {
            result.firstDifference = describe(c);
        }
        result.unequalCounts += unequal;
        result.unequalClips += expectedClip != actualClip ? 1 : 0;
        result.samples += c.count;
        ++result.cases;
    }
    return result;
}

}  // namespace emulon::reference
