#include "signal/block_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Emulon.h"
#include "instrument/emulon_object.h"
#include "signal/data/stored_waveforms.h"
#include "signal/reference/kernel_sweep.h"
#include "signal/signal_generator.h"

namespace emulon {
namespace {

constexpr NoiseKey kKey = 0x0123456789ABCDEFu;

// A signal as a read would sample it: frequency, rate, start time.
struct Signal {
    float frequency;
    float sampleRate;
    double startTime;
    uint64_t firstPosition;
    const char* what;
};
const Signal kSignals[] = {
    {1000.0f, 1e6f, 0.0, 0, "whole periods from zero: every 1000th sample on a wrap"},
    {1000.0f, 1e6f, 259200.00025, 0, "three days into the tick counter"},
    {50.0f, 1e5f, 4294967.295 - 0.1, (uint64_t{1} << 32) - 5000,
     "before the counter wraps, noise positions across 2^32"},
    {12345.678f, 1e9f, 3600.5, 7, "a slow phase"},
    {3.3e6f, 1e7f, 86400.125, 0, "a third of a period per sample"},
    {7.77e8f, 1e6f, 1.0, 0, "hundreds of periods per sample"},
    {1e11f, 1e6f, 0.5, 0, "the highest frequency: phases too large to reduce in lanes"},
};

// Ranges of an 8-bit model (0) and a 12-bit one (2): some clip the signal.
struct Scale {
    int16_t model;
    int16_t range;
};
const Scale kScales[] = {{0, EMULON_RANGE_100MV}, {0, EMULON_RANGE_1V}, {2, EMULON_RANGE_1V}, {2, EMULON_RANGE_10V}};

constexpr int32_t kSamplesPerCase = 18000;  // x 56 cases: over 10^6 samples per wave type
// Long enough that each value of a stored table (a few hundred) is read over
// a hundred times on average.
constexpr int32_t kLongBlockSamples = 45000;

struct Phase {
    double start;
    double step;
};
Phase phaseOf(const Signal& s) {
    const double omega = static_cast<double>(s.frequency) * kTwoPi;
    return Phase{std::fmod(omega * s.startTime, kTwoPi), omega / static_cast<double>(s.sampleRate)};
}

// The sample-by-sample path and the fast one get the same noise stream; their
// counts may differ only where a last-bit rounding lands on a boundary.
// wave is taken with either coupling.
void compareWithReference(SynthesisKernel kernel, Waveform wave, int32_t samplesPerCase = kSamplesPerCase) {
    int64_t samples = 0;
    int64_t unequal = 0;
    std::vector<float> volts(samplesPerCase);
    std::vector<int16_t> expected(samplesPerCase);
    std::vector<int16_t> actual(samplesPerCase);
    for (const Scale& scale : kScales) {
        EmulonObject unit(scale.model);
        ASSERT_EQ(unit.setChannel(0, 1, 1, scale.range), 1);
        const CountScale counts = unit.countScale(0);
        for (const Signal& signal : kSignals) {
            for (const bool dcCoupled : {true, false}) {
                SCOPED_TRACE(::testing::Message() << signal.what << ", model " << scale.model << " range "
                                                  << scale.range << (dcCoupled ? " DC" : " AC"));
                wave.dcCoupled = dcCoupled;
                const Phase phase = phaseOf(signal);
                synthesiseBlock(wave, phase.start, phase.step, samplesPerCase, kKey, signal.firstPosition,
                                volts.data());
                int16_t overflow = 0;
                unit.voltsToCounts(0, volts.data(), expected.data(), samplesPerCase, &overflow);
                const bool clipped = synthesiseCountsWith(kernel, wave, phase.start, phase.step, samplesPerCase, kKey,
                                                          signal.firstPosition, counts, actual.data());
                EXPECT_EQ(clipped, overflow != 0);
                for (int32_t i = 0; i < samplesPerCase; ++i) {
                    if (actual[i] == expected[i]) continue;
                    ++unequal;
                    ASSERT_LE(std::abs(actual[i] - expected[i]), counts.step)
                        << "sample " << i << " volts " << volts[i];
                }
                samples += samplesPerCase;
            }
        }
    }
    EXPECT_LE(static_cast<double>(unequal), 1e-5 * static_cast<double>(samples)) << unequal << " of " << samples;
}

class FastCounts : public ::testing::TestWithParam<SynthesisKernel> {
protected:
    void SetUp() override {
        if (!synthesisKernelAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the instruction set";
    }
};

TEST_P(FastCounts, AgreeWithTheSampleBySamplePath) {
    // Every wave type, and one outside them (noise alone).
    for (int32_t waveType = WaveSine; waveType <= WaveStored4 + 1; ++waveType) {
        SCOPED_TRACE(::testing::Message() << "wave type " << waveType);
        compareWithReference(GetParam(), Waveform{true, waveType, 0.9f, waveType >= WaveStored1 ? 0.7f : 0.3f, true});
    }
}

TEST_P(FastCounts, AgreeOverBlocksThatReadEveryStoredValueManyTimes) {
    // Each value of a table under the noise of many draws; amplitudes whose
    // noise stays within a converter step on some ranges, and one whose
    // noise spans many steps on every range.
    for (int32_t waveType = WaveStored1; waveType <= WaveStored4; ++waveType) {
        for (const float amplitude : {0.9f, 12.0f}) {
            SCOPED_TRACE(::testing::Message() << "wave type " << waveType << " amplitude " << amplitude);
            compareWithReference(GetParam(), Waveform{true, waveType, amplitude, 0.7f, true}, kLongBlockSamples);
        }
        // AC coupled, the largest value's noise reaches across the 1 V ranges' full scale.
        const int32_t largest = storedWaveformExtremes(waveType, 0, kStoredWaveformLength - 1).highest;
        SCOPED_TRACE(::testing::Message() << "wave type " << waveType << " clipped by its noise");
        compareWithReference(GetParam(), Waveform{true, waveType, 0.9f, largest / 1000.0f - 0.999f, true},
                             kLongBlockSamples);
    }
}

TEST_P(FastCounts, ReplayRecordingsAsTheSampleBySamplePathDoes) {
    // A length that no period divides evenly, with levels on both sides of every range's full scale.
    std::vector<float> recording(1009);
    for (std::size_t i = 0; i < recording.size(); ++i) recording[i] = std::sin(0.37 * i) * 1.2f + 0.05f * (i % 7);
    Waveform wave{true, WaveSine, 0.9f, recordingMean(recording.data(), 1009), true};
    wave.recording = recording.data();
    wave.recordingLength = 1009;
    compareWithReference(GetParam(), wave);
    // A recording of one value is a constant.
    const float level = 0.25f;
    wave.recording = &level;
    wave.recordingLength = 1;
    wave.offset = level;
    compareWithReference(GetParam(), wave);
}

TEST_P(FastCounts, SourceThatIsOffGivesNoiseAloneAndAnEmptyBlockNothing) {
    EmulonObject unit(2);
    ASSERT_EQ(unit.setChannel(0, 1, 1, EMULON_RANGE_50MV), 1);
    const Waveform off{false, WaveSine, 20.0f, 1.0f, true};  // noise up to 50 mV: it clips
    std::vector<float> volts(4096);
    std::vector<int16_t> expected(4096);
    std::vector<int16_t> actual(4096, 7);
    synthesiseBlock(off, 1.0, 0.01, 4096, kKey, 0, volts.data());
    int16_t overflow = 0;
    unit.voltsToCounts(0, volts.data(), expected.data(), 4096, &overflow);
    EXPECT_EQ(synthesiseCountsWith(GetParam(), off, 1.0, 0.01, 4096, kKey, 0, unit.countScale(0), actual.data()),
              overflow != 0);
    EXPECT_EQ(actual, expected);
    EXPECT_FALSE(synthesiseCountsWith(GetParam(), off, 1.0, 0.01, 0, kKey, 0, unit.countScale(0), nullptr));
}

// Every range of an 8-bit and a 12-bit model.
std::vector<CountScale> everyRangeScale() {
    std::vector<CountScale> scales;
    for (const int16_t model : {int16_t{0}, int16_t{2}}) {
        EmulonObject unit(model);
        for (int16_t range = EMULON_RANGE_10MV; range <= EMULON_RANGE_200V; ++range) {
            if (unit.setChannel(0, 1, 1, range) == 1) scales.push_back(unit.countScale(0));
        }
    }
    return scales;
}

TEST_P(FastCounts, GiveThePreviousKernelsCountsBitForBit) {
    // A few thousand settings here; the benchmark runs 10^5 and more.
    const reference::SweepResult result = reference::compareWithPrevious(GetParam(), everyRangeScale(), 3000, 29);
    EXPECT_EQ(result.unequalCounts, 0) << "first in " << result.firstDifference;
    EXPECT_EQ(result.unequalClips, 0) << "first in " << result.firstDifference;
    EXPECT_EQ(result.cases, 3000);
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastCounts,
                         ::testing::Values(SynthesisKernel::Baseline, SynthesisKernel::Avx2, SynthesisKernel::Avx512),
                         [](const ::testing::TestParamInfo<SynthesisKernel>& info) {
                             if (info.param == SynthesisKernel::Baseline) return "Baseline";
                             return info.param == SynthesisKernel::Avx2 ? "Avx2" : "Avx512";
                         });

// A source's fast fill is its reference fill converted, with the noise the
// caller keys; a source that is off gives zeros in both.
TEST(SignalGeneratorCounts, AreTheReferenceFillConverted) {
    EmulonObject unit(0);
    ASSERT_EQ(unit.setChannel(0, 1, 1, EMULON_RANGE_2V), 1);
    SignalGenerator& source = *unit.signalSource(0);
    std::vector<float> volts(5000);
    std::vector<int16_t> expected(5000);
    std::vector<int16_t> actual(5000, 7);
    for (const bool on : {true, false}) {
        source.setOn(on);
        ASSERT_EQ(source.setSignal(2000.0f, 1.5f, 0.1f, WaveTriangle), 1);
        source.fill(86400.5, 1e6f, 5000, kKey, 99, volts.data());
        int16_t overflow = 0;
        unit.voltsToCounts(0, volts.data(), expected.data(), 5000, &overflow);
        int32_t unequal = 0;
        EXPECT_EQ(source.fillCounts(86400.5, 1e6f, 5000, kKey, 99, unit.countScale(0), actual.data()), overflow != 0);
        for (int32_t i = 0; i < 5000; ++i) unequal += actual[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(unequal, 0) << (on ? "on" : "off");
    }
}

}  // namespace
}  // namespace emulon
