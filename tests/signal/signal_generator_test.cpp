/*
 * Checks the voltages a signal source produces and how it accepts or refuses settings, first on
 * SignalGenerator directly and then through EmulonSetSiggen on opened units. Most of the direct
 * tests switch a source on and set its signal with configure, read it by phase with sampleAt or by
 * time with fill, and compare the result through expectWithNoise. The noise is only ever added, so
 * these comparisons are one-sided: a value may exceed the expected level by the noise ceiling but
 * fall below it only by rounding. A source has to be on before setSignal, because a source that is
 * off stores nothing.
 */
#include "signal/signal_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Emulon.h"
#include "instrument/emulon_object.h"
#include "signal/data/stored_waveforms.h"
#include "signal/waveform.h"
#include "support/unit_fixture.h"

namespace emulon {
namespace {

constexpr float kAmplitude = 2.0f;
// The noise reaches 0.25 % of the amplitude, here 0.005 V.
constexpr double kNoiseCeiling = kAmplitude * 0.0025;
constexpr double kRounding = 1e-5;

// A source that is on, with the given waveform.
void configure(SignalGenerator& source, int32_t waveType, float frequency = 1000.0f, float offset = 0.5f,
               bool dcCoupled = true) {
    // Must come before setSignal, which returns 1 without storing anything while the source is
    // off, so the assertion below would not notice the wrong order.
    source.setOn(true);
    source.setDcCoupled(dcCoupled);
    ASSERT_EQ(source.setSignal(frequency, kAmplitude, offset, waveType), 1);
}

// The value minus its noise lies within [0, noise ceiling] of expected.
void expectWithNoise(double value, double expected, double ceiling = kNoiseCeiling) {
    // For an expected 2.5 V at the default ceiling this accepts 2.49999 V to 2.50501 V.
    EXPECT_GE(value, expected - kRounding);
    EXPECT_LE(value, expected + ceiling + kRounding);
}

struct PhaseCase {
    int32_t waveType;
    bool dcCoupled;
    double phase;
    double expected;  // for amplitude 2, offset 0.5
};

const double kSinglePi = static_cast<double>(static_cast<float>(kPi));  // just above pi

// The offset counts only when DC coupled. The falling ramp at 1.5 pi, for example, has covered
// three quarters of its way from 2 V to -2 V and stands at -1 V; the offset lifts that to -0.5 V.
const PhaseCase kPhaseCases[] = {
    {WaveSine, true, kPi / 2, 2.5},
    {WaveSine, false, kPi / 2, 2.0},
    {WaveSquare, false, 0.0, 2.0},
    {WaveSquare, false, kSinglePi, -2.0},
    {WaveSquare, true, 1.0, 2.5},
    {WaveTriangle, false, 0.0, -2.0},
    {WaveTriangle, false, kPi, 2.0},
    {WaveTriangle, false, 1.5 * kPi, 0.0},
    {WaveRampUp, false, 0.0, -2.0},
    {WaveRampUp, false, kPi, 0.0},
    {WaveRampUp, false, 1.5 * kPi, 1.0},
    {WaveRampDown, false, 0.0, 2.0},
    {WaveRampDown, false, kPi, 0.0},
    {WaveRampDown, true, 1.5 * kPi, -0.5},
    // Phases beyond a period and below zero reduce into it.
    {WaveRampUp, false, kPi + 4 * kTwoPi, 0.0},
    {WaveRampUp, false, -kPi, 0.0},
};

TEST(SignalGenerator, ComputedWaveformsAtTheirTellingPhases) {
    for (const PhaseCase& c : kPhaseCases) {
        SCOPED_TRACE(::testing::Message() << "wave " << c.waveType << " phase " << c.phase << " dc " << c.dcCoupled);
        SignalGenerator source;
        configure(source, c.waveType, 1000.0f, 0.5f, c.dcCoupled);
        // Index 0 and step 0 leave the phase as given. The second call starts 0.25 lower and adds
        // 2 * 0.125, with a little more tolerance for rounding in that sum.
        expectWithNoise(source.sampleAt(c.phase, 0.0, 0), c.expected);
        // The same phase reached through a step and an index.
        expectWithNoise(source.sampleAt(c.phase - 0.25, 0.125, 2), c.expected, kNoiseCeiling + 1e-4);
    }
}

TEST(SignalGenerator, FrequencyZeroHoldsTheValueAtPhaseZero) {
    struct Case {
        int32_t waveType;
        double expected;
    };
    // Table entries are divided by 1000 to give volts.
    const double firstStored = storedWaveform(WaveStored1)[0] / 1000.0;
    const Case cases[] = {{WaveSine, 0.5},    {WaveSquare, 2.5},   {WaveTriangle, -1.5},
                          {WaveRampUp, -1.5}, {WaveRampDown, 2.5}, {WaveStored1, firstStored}};
    for (const Case& c : cases) {
        SignalGenerator source;
        configure(source, c.waveType, 0.0f);
        std::vector<float> block(64);
        // At any other frequency this start time would land well inside some period; at 0 Hz it
        // must make no difference.
        source.fill(12345.678, 1e6f, static_cast<int32_t>(block.size()), block.data());
        for (float value : block) expectWithNoise(value, c.expected);
    }
}

TEST(SignalGenerator, NoiseIsNeverNegativeAndStaysBelowAQuarterPercent) {
    SignalGenerator source;
    // A square wave held at phase 0 is a constant 2 V, so whatever varies in the block is noise.
    configure(source, WaveSquare, 0.0f, 0.0f, false);
    std::vector<float> block(20000);
    source.fill(0.0, 1e6f, static_cast<int32_t>(block.size()), block.data());
    float lowest = block[0], highest = block[0];
    for (float value : block) {
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // No rounding allowance here: 2 V is exact in single precision, and noise below zero would
    // show at once.
    EXPECT_GE(lowest, 2.0f);
    EXPECT_LE(highest, 2.0f + kNoiseCeiling + kRounding);
    EXPECT_GT(highest - lowest, kNoiseCeiling / 2);  // it is noise, not a constant
}

TEST(SignalGenerator, SourceThatIsOffGivesNoiseAloneOrExactZeros) {
    SignalGenerator source;                                  // off, default amplitude 1 V
    // All three values would be refused if the source were on.
    ASSERT_EQ(source.setSignal(-5.0f, 0.0f, 500.0f, 3), 1);  // nothing checked or stored while off
    EXPECT_EQ(source.frequency(), 1000.0f);
    source.setDcCoupled(true);
    // sampleAt still adds noise, scaled by the default 1 V and so at most 0.0025 V, whereas fill
    // writes plain zeros. The block starts at 1 to prove it is overwritten.
    for (int32_t i = 0; i < 100; ++i) expectWithNoise(source.sampleAt(kPi / 2, 0.01, i), 0.0, 0.0025);
    std::vector<float> block(100, 1.0f);
    source.fill(1.0, 1e6f, 100, block.data());
    for (float value : block) EXPECT_EQ(value, 0.0f);
}

TEST(SignalGenerator, UnknownWaveTypesGiveNoiseWithoutOffset) {
    // The 5 V offset would stand out far above the 0.005 V noise ceiling if it were added.
    for (int32_t waveType : {9, -1}) {
        SignalGenerator source;
        configure(source, waveType, 1000.0f, 5.0f);
        for (int32_t i = 0; i < 50; ++i) expectWithNoise(source.sampleAt(0.3, 0.1, i), 0.0);
    }
}

TEST(SignalGenerator, SetSignalBounds) {
    struct Case {
        float frequency, amplitude, offset;
        int16_t accepted;
    };
    // The limits themselves are accepted: 0 Hz, 100 V amplitude and an offset of 100 V either way.
    // Amplitude must be above zero, and NaN is refused although it compares false with both ends
    // of a range.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 1},     {1e11f, 1.0f, 0.0f, 1}, {50.0f, 100.0f, 0.0f, 1},  {50.0f, 1.0f, 100.0f, 1},
        {50.0f, 1.0f, -100.0f, 1}, {50.0f, 0.0f, 0.0f, 0}, {50.0f, 100.01f, 0.0f, 0}, {50.0f, 1.0f, -100.5f, 0},
        {-1.0f, 1.0f, 0.0f, 0},    {2e11f, 1.0f, 0.0f, 0}, {NAN, 1.0f, 0.0f, 0},      {50.0f, -1.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SignalGenerator source;
        source.setOn(true);
        // Gives the source a known signal first, so a refused call can be seen to leave all four
        // settings as they were, not just the offending one.
        ASSERT_EQ(source.setSignal(7.0f, 3.0f, 0.25f, WaveTriangle), 1);
        EXPECT_EQ(source.setSignal(c.frequency, c.amplitude, c.offset, WaveSquare), c.accepted)
            << c.frequency << " Hz " << c.amplitude << " V " << c.offset << " V";
        if (c.accepted == 0) {
            EXPECT_EQ(source.frequency(), 7.0f);
            EXPECT_EQ(source.amplitude(), 3.0f);
            EXPECT_EQ(source.offset(), 0.25f);
            EXPECT_EQ(source.waveType(), WaveTriangle);
        } else {
            EXPECT_EQ(source.waveType(), WaveSquare);
        }
    }
}

TEST(SignalGenerator, StoredWaveformsUseTheTableMeanAsOffset) {
    for (int32_t waveType = WaveStored1; waveType <= WaveStored4; ++waveType) {
        SignalGenerator source;
        // The 5 V offset passed here is ignored; the source takes the table's mean instead.
        configure(source, waveType, 1000.0f, 5.0f, true);
        const int32_t* table = storedWaveform(waveType);
        const float mean = static_cast<float>(tableMean(table, kStoredWaveformLength) / 1000.0);
        EXPECT_EQ(source.offset(), mean);
        // DC: the table as stored; AC: less its mean. Entry 100 sits at 100/48837 of 4 pi.
        const double phase = (100.5 / kStoredWaveformLength) * kFourPi;
        // The phase aims at the middle of entry 100, so rounding cannot tip the read into entry 99
        // or 101.
        expectWithNoise(source.sampleAt(phase, 0.0, 0), table[100] / 1000.0);
        source.setDcCoupled(false);
        expectWithNoise(source.sampleAt(phase, 0.0, 0), table[100] / 1000.0 - mean);
        // The amplitude scales the noise only.
        source.setOn(true);
        // At 100 V the noise may reach 0.25 V, while the level still comes from the table
        // unscaled.
        ASSERT_EQ(source.setSignal(1000.0f, 100.0f, 0.0f, waveType), 1);
        expectWithNoise(source.sampleAt(phase, 0.0, 0), table[100] / 1000.0 - mean, 0.25);
    }
}

TEST(SignalGenerator, StoredPhaseThatRoundsUpToFourPiReadsEntryZero) {
    SignalGenerator source;
    configure(source, WaveStored3, 1000.0f, 0.0f, true);
    // The largest double below 4 pi becomes a float slightly above 4 pi. An index scaled from that
    // float would be kStoredWaveformLength, one past the last entry, so it has to wrap to 0.
    const double justBelow = std::nextafter(kFourPi, 0.0);
    ASSERT_EQ(static_cast<float>(justBelow), static_cast<float>(12.566370964050293));
    expectWithNoise(source.sampleAt(justBelow, 0.0, 0), storedWaveform(WaveStored3)[0] / 1000.0);
}

TEST(SignalGenerator, FillStartsStoredTablesInTheirFirstHalf) {
    SignalGenerator source;
    configure(source, WaveStored2, 50.0f, 0.0f, true);
    std::vector<float> first(1);
    source.fill(0.0, 1e6f, 1, first.data());
    expectWithNoise(first[0], storedWaveform(WaveStored2)[0] / 1000.0);
    // At 1 Hz, 1.5 s is the phase 3 pi: a block starts at pi, in the table's first half.
    SignalGenerator slow;
    configure(slow, WaveStored2, 1.0f, 0.0f, true);
    slow.fill(1.5, 1e6f, 1, first.data());
    // pi is a quarter of the table's 4 pi: 48837 / 4 = 12209.25, hence entry 12209. Reading at 3
    // pi itself would give entry 36627.
    expectWithNoise(first[0], storedWaveform(WaveStored2)[12209] / 1000.0);
}

TEST(SignalGenerator, RepeatedFillsShowTheSameWaveformWithFreshNoise) {
    SignalGenerator source;
    configure(source, WaveSine, 1234.0f, 0.1f, true);
    std::vector<float> a(500), b(500);
    source.fill(42.001, 1e6f, 500, a.data());
    source.fill(42.001, 1e6f, 500, b.data());
    int differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Both samples carry between zero and one ceiling of noise on the same level, so they
        // differ by one ceiling at most.
        EXPECT_NEAR(a[i], b[i], kNoiseCeiling + kRounding);
        differing += a[i] != b[i];
    }
    // Leaves room for pairs that happen to draw equal noise.
    EXPECT_GT(differing, 400);
}

class SiggenTest : public testing::UnitFixture {
protected:
    // The pointer is dereferenced unchecked, so index must name a source the unit has. Refused
    // indexes are tested by return value alone.
    SignalGenerator& source(int16_t handle, int32_t index) { return *unit(handle).signalSource(index); }
};

TEST_F(SiggenTest, OffReturnsOneWhateverTheWaveform) {
    const int16_t handle = EmulonOpenUnit(0);
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 10.0f, 2.0f, 0.0f, WaveSquare), 1);
    // These values would be refused with the source on. Switching off skips the check and keeps
    // the 10 Hz square wave for later.
    EXPECT_EQ(EmulonSetSiggen(handle, 0, 0, -5.0f, 0.0f, 1000.0f, 77), 1);
    EXPECT_FALSE(source(handle, 0).on());
    EXPECT_EQ(source(handle, 0).frequency(), 10.0f);
    EXPECT_EQ(source(handle, 0).waveType(), WaveSquare);
}

TEST_F(SiggenTest, RefusedWaveformStillSwitchesTheSourceOn) {
    const int16_t handle = EmulonOpenUnit(0);
    // The zero amplitude is refused, but the source has been switched on by then and runs with its
    // defaults of 1000 Hz and 1 V.
    EXPECT_EQ(EmulonSetSiggen(handle, 1, 1, 10.0f, 0.0f, 0.0f, WaveSquare), 0);
    EXPECT_TRUE(source(handle, 1).on());
    EXPECT_EQ(source(handle, 1).frequency(), 1000.0f);
    EXPECT_EQ(source(handle, 1).amplitude(), 1.0f);
}

TEST_F(SiggenTest, AddressesTheExternalInputAsChannelCount) {
    const int16_t zt9b = EmulonOpenUnit(0);
    const int16_t zt7qa = EmulonOpenUnit(2);
    // Index 2 is the external input of this unit, one past its channels 0 and 1, and 3 is out of
    // range. On the other unit the last valid index is 3.
    EXPECT_EQ(EmulonSetSiggen(zt9b, 1, 2, 10.0f, 1.0f, 0.5f, WaveSine), 1);
    EXPECT_TRUE(source(zt9b, 2).on());
    EXPECT_FALSE(source(zt9b, 2).dcCoupled());  // no channel setting reaches it
    EXPECT_EQ(EmulonSetSiggen(zt9b, 1, 3, 10.0f, 1.0f, 0.0f, WaveSine), 0);
    EXPECT_EQ(EmulonSetSiggen(zt7qa, 1, 4, 10.0f, 1.0f, 0.0f, WaveSine), 0);
    EXPECT_EQ(EmulonSetSiggen(zt7qa, 1, -1, 10.0f, 1.0f, 0.0f, WaveSine), 0);
    EXPECT_EQ(EmulonSetSiggen(zt7qa, 1, 3, 10.0f, 1.0f, 0.0f, WaveSine), 1);
}

}  // namespace
}  // namespace emulon
