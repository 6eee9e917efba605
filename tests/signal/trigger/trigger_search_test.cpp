#include "signal/trigger/trigger_search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "signal/random/random.h"
#include "signal/signal_generator.h"
#include "signal/waveform.h"
#include "support/polling.h"

namespace emulon {
namespace {

using testing::eventually;

constexpr uint32_t kArmTick = 5000;
constexpr double kArmSeconds = kArmTick / 1000.0;
constexpr double kJitter = 0.001;  // t0 lies up to 1 ms after the arm tick

struct Search {
    int32_t waveType = WaveSine;
    float frequency = 1000.0f;
    float amplitude = 1.0f;
    bool rising = true;
    int16_t delay = 0;
    int32_t autoTriggerMs = 0;
    uint32_t armTick = kArmTick;
    float sampleRate = 1e6f;
    int32_t sampleCount = 1000;
    float threshold = 0.0f;
    float hysteresis = 0.1f;
    bool interpolate = false;
};

void configure(SignalGenerator& source, const Search& search) {
    source.setOn(true);
    ASSERT_EQ(source.setSignal(search.frequency, search.amplitude, 0.0f, search.waveType), 1);
    source.setTrigger(true, search.autoTriggerMs, search.rising, search.delay);
}

void arm(SignalGenerator& source, const Search& search) {
    source.arm(search.armTick, search.sampleRate, search.sampleCount, search.threshold, search.hysteresis,
               search.interpolate);
}

// Arms a search and waits until its pass has ended.
void runPass(SignalGenerator& source, const Search& search) {
    configure(source, search);
    arm(source, search);
    ASSERT_TRUE(eventually([&] { return !source.armed(); }));
}

// The phase of a time, reduced into [-pi, pi).
double phaseAt(const Search& search, double seconds) {
    const double phase = std::fmod(search.frequency * kTwoPi * seconds, kTwoPi);
    return phase >= kPi ? phase - kTwoPi : phase;
}

double step(const Search& search) { return search.frequency * kTwoPi / search.sampleRate; }

TEST(TriggerSearch, SourceThatIsNotTheTriggerStartsAtTheArmTime) {
    SignalGenerator source;
    source.arm(kArmTick, 1e6f, 1000, 0.0f, 0.0f, false);
    ASSERT_TRUE(eventually([&] { return source.triggered(); }));
    EXPECT_GE(source.startTime(), kArmSeconds);
    EXPECT_LE(source.startTime(), kArmSeconds + kJitter);
}

TEST(TriggerSearch, RisingSineFiresOnTheFirstSampleAboveTheThreshold) {
    // The block's sample k0 = -delay% of the block is the first one past the
    // upward zero crossing (the noise, up to 2.5 mV, can move it a little earlier).
    struct Case {
        int16_t delay;
        int32_t k0;
    };
    for (const Case c : {Case{0, 0}, Case{-50, 500}, Case{100, -1000}}) {
        SCOPED_TRACE(c.delay);
        Search search;
        search.delay = c.delay;
        SignalGenerator source;
        runPass(source, search);
        ASSERT_TRUE(source.triggered());
        const double crossing = source.startTime() + c.k0 / static_cast<double>(search.sampleRate);
        const double phase = phaseAt(search, crossing);
        EXPECT_GE(phase, -0.003);
        EXPECT_LE(phase, step(search) + 1e-6);
        // Within about one period of the arm time, jitter included.
        EXPECT_GE(source.startTime(), kArmSeconds - 0.0011);
        EXPECT_LE(source.startTime(), kArmSeconds + kJitter + 0.0011 + 1.0 / search.frequency);
    }
}

TEST(TriggerSearch, FindsTheCrossingOfEveryWaveShapeAtAHighRate) {
    // 100 MS/s: a pass covers millions of samples, most of them far from the levels.
    struct Case {
        int32_t waveType;
        float threshold;
        double crossingPhase;  // where the rising wave passes the threshold
        double period;
    };
    const double entry = kFourPi / 48837;
    const Case cases[] = {
        {WaveSine, 0.5f, kPi / 6, kTwoPi},
        {WaveSquare, 0.0f, 0.0, kTwoPi},
        {WaveTriangle, 0.5f, 0.75 * kPi, kTwoPi},
        {WaveRampDown, 0.5f, 0.0, kTwoPi},               // rises only by its jump at 2 pi
        {WaveStored3, 6.0f, 2200 * entry, kFourPi / 2},  // the spikes, twice per period
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waveType);
        Search search;
        search.waveType = c.waveType;
        search.sampleRate = 1e8f;
        search.threshold = c.threshold;
        SignalGenerator source;
        source.setDcCoupled(true);
        runPass(source, search);
        ASSERT_TRUE(source.triggered());
        double phase = std::fmod(search.frequency * kTwoPi * source.startTime() - c.crossingPhase, c.period);
        if (phase > c.period / 2) phase -= c.period;
        // The noise (up to 2.5 mV) can lift a sample over the level a little early.
        EXPECT_GE(phase, -5e-3);
        EXPECT_LE(phase, 2 * step(search) + 1e-3);
    }
}

TEST(TriggerSearch, StartBetweenBandAndThresholdWaitsForTheNextRise) {
    // A 0.01 Hz sine armed at 7.43 s starts rising at 0.45 V, between the band
    // (0.4 V) and the threshold (0.5 V): crossing 0.5 V now does not count;
    // the trigger fires a period later, after the signal has been below 0.4 V.
    Search search;
    search.frequency = 0.01f;
    search.armTick = 7430;
    search.sampleRate = 1000.0f;
    search.threshold = 0.5f;
    search.hysteresis = 0.1f;
    SignalGenerator source;
    runPass(source, search);
    ASSERT_TRUE(source.triggered());
    EXPECT_GT(source.startTime(), 7.43 + 50.0);
    EXPECT_NEAR(phaseAt(search, source.startTime()), kPi / 6, 0.01);
}

TEST(TriggerSearch, FallingTriggerNeedsTheSignalAboveTheBandFirst) {
    Search search;
    search.rising = false;
    search.threshold = 1.0f;
    search.hysteresis = 0.2f;
    search.amplitude = 1.5f;
    SignalGenerator source;
    runPass(source, search);
    ASSERT_TRUE(source.triggered());
    const double expected = kPi - std::asin(1.0 / 1.5);
    EXPECT_NEAR(phaseAt(search, source.startTime()), expected, 2 * step(search));

    // A peak of 1.1 V never reaches the band at 1.2 V.
    search.amplitude = 1.1f;
    SignalGenerator low;
    runPass(low, search);
    EXPECT_FALSE(low.triggered());
}

TEST(TriggerSearch, InterpolationPlacesTheStartOneSampleAfterTheCrossing) {
    // A rising ramp crosses 0 V at phase pi; the straight line between the
    // two samples that straddle it meets the threshold there.
    Search search;
    search.waveType = WaveRampUp;
    search.sampleRate = 1e5f;
    search.interpolate = true;
    SignalGenerator source;
    runPass(source, search);
    ASSERT_TRUE(source.triggered());
    const double crossing = source.startTime() - 1.0 / search.sampleRate;
    EXPECT_NEAR(std::fabs(phaseAt(search, crossing)), kPi, 0.2 * step(search));

    search.interpolate = false;
    SignalGenerator plain;
    runPass(plain, search);
    ASSERT_TRUE(plain.triggered());
    const double offBy = std::fabs(phaseAt(search, plain.startTime())) - kPi;
    EXPECT_GT(std::fabs(offBy), 0.0);
}

TEST(TriggerSearch, ThresholdAboveThePeakEndsAtTheWindowOrTheAutoTriggerCap) {
    Search search;
    search.threshold = 1.5f;
    SignalGenerator source;
    runPass(source, search);
    EXPECT_FALSE(source.triggered());
    // Three periods of 1 ms past t0, and one step beyond the last sample.
    EXPECT_GE(source.startTime(), kArmSeconds + 0.003);
    EXPECT_LE(source.startTime(), kArmSeconds + kJitter + 0.003 + 2.0 / search.sampleRate);

    search.frequency = 1.0f;
    search.sampleRate = 1e4f;
    search.autoTriggerMs = 100;
    SignalGenerator capped;
    runPass(capped, search);
    EXPECT_FALSE(capped.triggered());
    EXPECT_GE(capped.startTime(), kArmSeconds + 0.1);
    EXPECT_LE(capped.startTime(), kArmSeconds + kJitter + 0.1);
}

TEST(TriggerSearch, FindsTheCrossingDaysFromTheTickCountersZero) {
    // Far from zero a phase accumulated step by step would stall or drift.
    Search search;
    search.armTick = 0xF0000000u;  // about 46 days
    SignalGenerator source;
    runPass(source, search);
    ASSERT_TRUE(source.triggered());
    const double armSeconds = search.armTick / 1000.0;
    EXPECT_LE(source.startTime() - armSeconds, kJitter + 0.0011 + 1.0 / search.frequency);
    const double phase = phaseAt(search, source.startTime());
    EXPECT_GE(phase, -0.003);
    EXPECT_LE(phase, step(search) + 1e-4);
}

TEST(TriggerSearch, FrequencyZeroLooksAtOneBlockAndGivesAFiniteStart) {
    Search search;
    search.frequency = 0.0f;
    search.waveType = WaveSquare;  // a constant +1 V: never crosses 0.5 V
    search.threshold = 0.5f;
    search.sampleCount = 2000;
    SignalGenerator source;
    runPass(source, search);
    EXPECT_FALSE(source.triggered());
    const double blockSeconds = search.sampleCount / static_cast<double>(search.sampleRate);
    EXPECT_GE(source.startTime(), kArmSeconds + blockSeconds);
    EXPECT_LE(source.startTime(), kArmSeconds + kJitter + blockSeconds + 1e-6);
}

// A search that never ends by itself: three periods of 1e-9 Hz at 1 GS/s are
// 3e18 samples, and 1.5 V is never reached. The fast search passes over them
// at once; the worker walks them one by one while the guard is alive.
Search endlessSearch() {
    Search search;
    search.frequency = 1e-9f;
    search.sampleRate = 1e9f;
    search.threshold = 1.5f;
    return search;
}

class SampleBySampleWorkers : public ::testing::Test {
protected:
    SampleBySampleWorkers() { setTriggerSearchForTesting(searchTriggerSampleBySample); }
    ~SampleBySampleWorkers() override { setTriggerSearchForTesting(nullptr); }
};

TEST_F(SampleBySampleWorkers, SetTriggerEndsAPassAndANewArmGetsACompletePass) {
    SignalGenerator source;
    const Search endless = endlessSearch();
    configure(source, endless);
    arm(source, endless);
    source.setTrigger(true, 0, true, 0);
    ASSERT_TRUE(eventually([&] { return !source.armed(); }));
    EXPECT_FALSE(source.triggered());

    Search reachable;
    configure(source, reachable);
    arm(source, reachable);
    ASSERT_TRUE(eventually([&] { return source.triggered(); }));
}

TEST_F(SampleBySampleWorkers, ArmingDuringAPassRunsTheNewRequestInFull) {
    SignalGenerator source;
    const Search endless = endlessSearch();
    configure(source, endless);
    arm(source, endless);
    Search reachable;
    reachable.armTick = 9000;
    configure(source, reachable);
    arm(source, reachable);
    ASSERT_TRUE(eventually([&] { return source.triggered(); }));
    EXPECT_GE(source.startTime(), 9.0);
    EXPECT_LE(source.startTime(), 9.0 + kJitter + 0.0011 + 0.001);
}

TEST_F(SampleBySampleWorkers, NewSignalDuringAPassRestartsIt) {
    SignalGenerator source;
    const Search endless = endlessSearch();
    configure(source, endless);
    arm(source, endless);
    ASSERT_EQ(source.setSignal(1000.0f, 2.0f, 0.0f, WaveSine), 1);  // now reaches 1.5 V
    EXPECT_TRUE(source.armed() || source.triggered());
    ASSERT_TRUE(eventually([&] { return source.triggered(); }));
}

TEST_F(SampleBySampleWorkers, DisarmWithdrawsTheRequest) {
    SignalGenerator source;
    const Search endless = endlessSearch();
    configure(source, endless);
    arm(source, endless);
    source.disarm();
    EXPECT_FALSE(source.armed());
    EXPECT_FALSE(source.checkTriggered());
}

TEST(TriggerSearch, CheckTriggeredDisarmsAndKeepsTheFlag) {
    SignalGenerator source;
    Search search;
    runPass(source, search);
    EXPECT_TRUE(source.checkTriggered());
    EXPECT_TRUE(source.triggered());
    EXPECT_TRUE(source.checkTriggered());
}

TEST_F(SampleBySampleWorkers, DestroyingASearchingOrParkedSourceEndsItsWorker) {
    auto searching = std::make_unique<SignalGenerator>();
    const Search endless = endlessSearch();
    configure(*searching, endless);
    arm(*searching, endless);
    searching.reset();

    auto parked = std::make_unique<SignalGenerator>();
    runPass(*parked, Search{});
    EXPECT_TRUE(parked->hasWorker());
    parked.reset();
}

TEST(TriggerSearch, WaitingCaptureSearchesAgainWhenItsSignalChanges) {
    // Armed before the signal reaches the threshold: the pass ends without a
    // trigger; a larger signal then gets one complete pass.
    Search search;
    search.threshold = 1.5f;
    SignalGenerator source;
    runPass(source, search);
    ASSERT_FALSE(source.triggered());
    ASSERT_EQ(source.setSignal(1000.0f, 2.0f, 0.0f, WaveSine), 1);
    ASSERT_TRUE(eventually([&] { return source.triggered(); }));
    // The pass ran with the capture's parameters: it starts from the arm time.
    EXPECT_GE(source.startTime(), kArmSeconds);
    EXPECT_LE(source.startTime(), kArmSeconds + kJitter + 0.0011 + 1.0 / search.frequency);

    // Switching the source off is a change too: noise alone never reaches 1.5 V.
    SignalGenerator off;
    runPass(off, search);
    off.setOn(false);
    ASSERT_EQ(off.setSignal(1000.0f, 1.0f, 0.0f, WaveSine), 1);
    ASSERT_TRUE(eventually([&] { return !off.armed(); }));
    EXPECT_FALSE(off.triggered());
}

TEST(TriggerSearch, NoSearchForANewSignalOnceTheCaptureIsServedOrWithdrawn) {
    Search unreachable;
    unreachable.threshold = 1.5f;
    struct Case {
        const char* name;
        void (*withdraw)(SignalGenerator&);
    };
    const Case cases[] = {
        {"disarmed", [](SignalGenerator& source) { source.disarm(); }},
        {"trigger set again", [](SignalGenerator& source) { source.setTrigger(true, 0, true, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalGenerator source;
        runPass(source, unreachable);
        c.withdraw(source);
        ASSERT_EQ(source.setSignal(1000.0f, 2.0f, 0.0f, WaveSine), 1);
        EXPECT_FALSE(source.armed());
        // A pass would trigger within a millisecond; give it far longer.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(source.triggered());
    }

    // A trigger already found is kept, start time and all.
    SignalGenerator found;
    runPass(found, Search{});
    ASSERT_TRUE(found.triggered());
    const double start = found.startTime();
    ASSERT_EQ(found.setSignal(1000.0f, 2.0f, 0.0f, WaveSine), 1);
    EXPECT_FALSE(found.armed());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(found.triggered());
    EXPECT_EQ(found.startTime(), start);
}

// --- the search as a function ----------------------------------------------

TriggerRequest requestFor(const Search& search) {
    return {true,
            search.autoTriggerMs,
            search.rising,
            search.delay,
            search.armTick,
            search.sampleRate,
            search.sampleCount,
            search.threshold,
            search.hysteresis,
            search.interpolate};
}

SignalSnapshot signalFor(const Search& search) {
    return {{true, search.waveType, search.amplitude, 0.0f, true}, search.frequency};
}

TEST(TriggerSearchFunction, SlowSlopesAtHighRatesFireWithinTheNoiseBand) {
    // Noise bands of tens of millions of samples at 1 GS/s: the fast search
    // must still land where the first sample passes the threshold.
    struct Case {
        float frequency;
        float sampleRate;
        float hysteresis;
        bool rising;
    };
    const Case cases[] = {
        {0.01f, 1e9f, 0.01f, true},    {0.01f, 1e9f, 0.001f, true}, {1.0f, 1e9f, 0.0f, false},
        {1000.0f, 2e10f, 0.01f, true}, {0.01f, 1e9f, 0.01f, false},
    };
    const std::atomic<bool> wanted{true};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frequency << " Hz, " << c.sampleRate << " S/s, " << c.hysteresis
                                          << " V, rising " << c.rising);
        Search search;
        search.frequency = c.frequency;
        search.sampleRate = c.sampleRate;
        search.hysteresis = c.hysteresis;
        search.rising = c.rising;
        // A hundredth of a period before the sine's rise through 0 V (its
        // fall for a falling trigger), so that overlapping bands cannot fire
        // on the other slope first.
        const double period = 1.0 / c.frequency;
        const double before = (c.rising ? 0.99 : 0.49) * period;
        search.armTick = static_cast<uint32_t>(std::ceil((100 * period + before) * 1000.0));
        SeededSearchRandom random(11);
        const TriggerOutcome outcome = searchTrigger(signalFor(search), requestFor(search), random, wanted);
        ASSERT_TRUE(outcome.triggered);
        // The crossing's phase: the noise, up to 2.5 mV and always upwards,
        // moves a rising sine's first sample past 0 V earlier, a falling one's later.
        const double phase = phaseAt(search, outcome.startTime - (c.rising ? 0.0 : period / 2));
        const double early = c.rising ? 0.0026 : 0.0;
        const double late = c.rising ? 0.0 : 0.0026;
        EXPECT_GE(phase, -early - step(search) - 1e-6);
        EXPECT_LE(phase, late + step(search) + 1e-6);
        EXPECT_LE(outcome.startTime - search.armTick / 1000.0, kJitter + 0.02 * period);
    }
}

TEST(TriggerSearchFunction, ThresholdNeverReachedEndsAtTheWindowOfASlowSine) {
    Search search;
    search.frequency = 0.01f;
    search.sampleRate = 1e9f;
    search.threshold = 1.5f;
    const std::atomic<bool> wanted{true};
    SeededSearchRandom random(5);
    const TriggerOutcome outcome = searchTrigger(signalFor(search), requestFor(search), random, wanted);
    EXPECT_FALSE(outcome.triggered);
    EXPECT_GE(outcome.startTime, kArmSeconds + 300.0);
    EXPECT_LE(outcome.startTime, kArmSeconds + kJitter + 300.0 + 1e-8);
}

TEST(TriggerSearchFunction, LevelsOutOfReachEndAsTheSampleBySamplePassDoes) {
    // The peaks themselves are out of reach, since a crossing is strict: a
    // falling trigger at -A, a rising one at +A plus all the noise.
    struct Case {
        int32_t waveType;
        float threshold;
        bool rising;
    };
    const float top = withNoise(1.0, 1.0f, kRandomMax);
    const Case cases[] = {{WaveSquare, -1.0f, false}, {WaveSine, -1.0f, false}, {WaveSine, top, true},
                          {WaveSquare, top, true},    {WaveStored1, 5.0f, true}, {WaveSine, 1.5f, false}};
    const std::atomic<bool> wanted{true};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "wave " << c.waveType << " threshold " << c.threshold);
        Search search;
        search.waveType = c.waveType;
        search.threshold = c.threshold;
        search.rising = c.rising;
        search.hysteresis = 0.01f;
        search.sampleRate = 1e5f;
        SeededSearchRandom fastRandom(8);
        SeededSearchRandom plainRandom(8);
        const TriggerOutcome fast = searchTrigger(signalFor(search), requestFor(search), fastRandom, wanted);
        const TriggerOutcome plain =
            searchTriggerSampleBySample(signalFor(search), requestFor(search), plainRandom, wanted);
        EXPECT_FALSE(fast.triggered);
        EXPECT_FALSE(plain.triggered);
        EXPECT_EQ(fast.startTime, plain.startTime);
    }
}

TEST(TriggerSearchFunction, ASeedGivesTheSameOutcomeEveryTime) {
    Search search;
    search.frequency = 1.0f;
    search.sampleRate = 1e9f;
    const std::atomic<bool> wanted{true};
    for (auto search_function : {searchTrigger, searchTriggerSampleBySample}) {
        if (search_function == searchTriggerSampleBySample) search.sampleRate = 1e5f;
        SeededSearchRandom first(42);
        SeededSearchRandom second(42);
        SeededSearchRandom other(43);
        const TriggerOutcome a = search_function(signalFor(search), requestFor(search), first, wanted);
        const TriggerOutcome b = search_function(signalFor(search), requestFor(search), second, wanted);
        const TriggerOutcome c = search_function(signalFor(search), requestFor(search), other, wanted);
        EXPECT_EQ(a.startTime, b.startTime);
        EXPECT_EQ(a.triggered, b.triggered);
        EXPECT_NE(a.startTime, c.startTime);
    }
}

TEST(TriggerSearchFunction, ARecordingFiresWhereItsEntriesCrossTheThreshold) {
    // Low for the first half of each period, high for the second: the rise
    // lies at phase pi.
    const float recording[] = {-1.0f, -1.0f, 1.0f, 1.0f};
    Search search;
    search.sampleRate = 1e5f;
    SignalSnapshot signal = signalFor(search);
    signal.wave.recording = recording;
    signal.wave.recordingLength = 4;
    signal.wave.recordingLowest = -1.0f;
    signal.wave.recordingHighest = 1.0f;
    const std::atomic<bool> wanted{true};
    for (auto search_function : {searchTrigger, searchTriggerSampleBySample}) {
        SeededSearchRandom random(3);
        const TriggerOutcome outcome = search_function(signal, requestFor(search), random, wanted);
        ASSERT_TRUE(outcome.triggered);
        double phase = std::fmod(search.frequency * kTwoPi * outcome.startTime, kTwoPi);
        if (phase < 0.0) phase += kTwoPi;
        EXPECT_GE(phase, kPi - 1e-6);
        EXPECT_LE(phase, kPi + step(search) + 1e-6);
    }
}

TEST(TriggerSearchFunction, AnUnwantedPassEndsAtOnceWithoutTrigger) {
    Search search;
    search.frequency = 0.01f;
    search.sampleRate = 1e9f;
    const std::atomic<bool> wanted{false};
    for (auto search_function : {searchTrigger, searchTriggerSampleBySample}) {
        SeededSearchRandom random(1);
        const TriggerOutcome outcome = search_function(signalFor(search), requestFor(search), random, wanted);
        EXPECT_FALSE(outcome.triggered);
        EXPECT_LE(outcome.startTime - kArmSeconds, kJitter + 1e-6);
    }
}

}  // namespace
}  // namespace emulon
