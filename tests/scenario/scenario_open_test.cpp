// Scenarios as units meet them: read at every open from the file that
// EMULON_SCENARIO names.
#include <cmath>
#include <string>
#include <vector>

#include "catalogue/device_catalogue.h"
#include "scenario/runtime/open_settings.h"
#include "scenario/scenario.h"
#include "signal/waveform.h"
#include "support/scoped_environment.h"
#include "support/unit_fixture.h"

namespace emulon {
namespace {

// The tests write scenario and recording files into a temporary folder, point an environment
// variable at the scenario and then open units through the C interface. Each open reads the
// variables and files as they stand at that moment, so a test has to finish its files and settings
// before it opens a unit. What the scenario did is then read from the unit's signal generators, or
// from the open call's result: 0 for a refusal, otherwise a handle counted from 1.
constexpr int16_t kZT9B = 0;
constexpr int16_t kZT7QA = 2;
constexpr int16_t kZT3A = 6;
constexpr int16_t kZT1A = 11;

// The folder is declared before the two variables and so is destroyed after them. Both variables
// start each test unset.
class ScenarioOpenTest : public testing::UnitFixture {
protected:
    // Points the variable at a scenario file of this text.
    void useScenario(const std::string& text) { scenario_.set(folder_.write("scenario.json", text)); }

    // The pointer from signalSource is dereferenced unchecked, so the index must be one that the
    // model has. EXT comes after the channels: it is index 2 on kZT9B, while index 2 on a
    // four-channel model is channel C.
    SignalGenerator& source(int16_t handle, int32_t index) { return *unit(handle).signalSource(index); }

    testing::TemporaryFolder folder_;
    testing::ScopedVariable scenario_{scenario::kScenarioVariable, std::nullopt};
    testing::ScopedVariable seed_{scenario::kSeedVariable, std::nullopt};
};

TEST_F(ScenarioOpenTest, SwitchesOnTheSignalsOfTheModelsEntryOrElseOfTheAnyModelEntry) {
    folder_.write("waves/pulse.txt", "0\n1\n");
    // The recording's name is relative to the folder that holds scenario.json, which is why both
    // are written to the same folder.
    useScenario(R"({"version": 1, "models": {
        "ZT9B": {"channels": {"A": {"wave": "triangle", "frequency": 250, "amplitude": 1.5, "offset": 0.2},
                              "EXT": {"file": "waves/pulse.txt", "frequency": 20}}},
        "*": {"channels": {"A": {"wave": "square", "frequency": 10000, "amplitude": 0.5},
                           "D": {"wave": "stored1"}, "EXT": {"wave": "ramp-up"}}}}})");

    const int16_t zt9b = open(kZT9B);
    const SignalGenerator& a = source(zt9b, 0);
    // An entry alone switches the generator on; no call to the siggen function is needed.
    EXPECT_TRUE(a.on());
    EXPECT_EQ(a.waveType(), WaveTriangle);
    EXPECT_EQ(a.frequency(), 250.0f);
    EXPECT_EQ(a.amplitude(), 1.5f);
    EXPECT_EQ(a.offset(), 0.2f);
    EXPECT_FALSE(source(zt9b, 1).on());  // no entry: as a new unit
    const SignalGenerator& ext = source(zt9b, 2);
    EXPECT_TRUE(ext.on());
    EXPECT_TRUE(ext.replaying());
    EXPECT_EQ(ext.frequency(), 20.0f);
    EXPECT_EQ(ext.offset(), 0.5f);  // the recording's mean

    // Inputs of the any-model entry that a model lacks are left out.
    const int16_t zt7qa = open(kZT7QA);
    // ZT7QA has no entry of its own, so "*" serves it. Index 1 stays off because "*" says nothing
    // of B.
    EXPECT_EQ(source(zt7qa, 0).waveType(), WaveSquare);
    EXPECT_FALSE(source(zt7qa, 1).on());
    EXPECT_EQ(source(zt7qa, 3).waveType(), WaveStored1);
    const int16_t zt1a = open(kZT1A);
    // With a single source, only A of the any-model entry applies; its D and EXT are dropped
    // without failing the open.
    EXPECT_EQ(unit(zt1a).sourceCount(), 1);
    EXPECT_EQ(source(zt1a, 0).frequency(), 10000.0f);
}

TEST_F(ScenarioOpenTest, AnUnpluggedModelCannotBeOpenedAndOthersStillCan) {
    useScenario(R"({"version": 1, "models": {"ZT3A": {"unplugged": true}, "ZT9B": {"unplugged": false}}})");
    // The refused open uses up no handle, so the next two opens get 1 and 2. ZT1A has no entry
    // here and there is no "*" either, yet it opens.
    EXPECT_EQ(EmulonOpenUnit(kZT3A), 0);
    EXPECT_EQ(EmulonOpenUnit(kZT9B), 1);
    EXPECT_EQ(EmulonOpenUnit(kZT1A), 2);
}

TEST_F(ScenarioOpenTest, ABadScenarioFailsEveryOpenUntilItIsMended) {
    // Names wave.txt for any model, so whether this text is good depends on the recording that
    // lies beside it.
    const std::string good = R"({"version": 1, "models": {"*": {"channels": {"A": {"file": "wave.txt"}}}}})";
    struct Case {
        const char* what;
        std::string scenario;
        std::string wave;
    };
    // An empty wave means that no recording is written at all, which makes the last case differ
    // from the one before it only by the missing file.
    const Case cases[] = {
        {"not JSON", "{\"version\": 1,", "1\n"},
        {"an unknown key", R"({"version": 1, "model": {}})", "1\n"},
        {"a recording that cannot be parsed", good, "1\nvolt\n"},
        {"a recording that is missing", good, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useScenario(c.scenario);
        // The previous case ended by writing a good wave.txt. Left in place, it would turn the
        // missing recording into a present one. On the first pass there is nothing to remove,
        // which is no error.
        std::filesystem::remove(folder_.path() / "wave.txt");
        if (!c.wave.empty()) folder_.write("wave.txt", c.wave);
        for (int16_t model = 0; model < DeviceCatalogue::instance().size(); ++model) {
            EXPECT_EQ(EmulonOpenUnit(model), 0) << "model " << model;
        }
        // Read again at the next open: mended, it serves.
        folder_.write("wave.txt", "1\n");
        useScenario(good);
        const int16_t handle = EmulonOpenUnit(kZT9B);
        // Still 1 after a refusal for every model in the catalogue, since refused opens take no
        // handle. Closing the unit below frees the handle for the next case.
        EXPECT_EQ(handle, 1);
        EXPECT_TRUE(source(handle, 0).replaying());
        EXPECT_EQ(EmulonCloseUnit(handle), 1);
    }
    // A variable that names a missing file is an error, whereas an unset variable just means no
    // scenario.
    scenario_.set(folder_.path().string() + "/absent.json");
    EXPECT_EQ(EmulonOpenUnit(kZT9B), 0);
    scenario_.set(folder_.path().string());  // a folder
    EXPECT_EQ(EmulonOpenUnit(kZT9B), 0);
    scenario_.set(std::nullopt);
    EXPECT_EQ(EmulonOpenUnit(kZT9B), 1);
}

TEST_F(ScenarioOpenTest, ASeedThatIsNotAWholeNumberFailsEveryOpen) {
    // The seed is checked at open even though no scenario is set. The long number is 2^64, one
    // more than an unsigned 64-bit integer holds; the one accepted below is the largest that fits.
    for (const char* text : {"-1", "1.5", " 7", "7 ", "0x10", "18446744073709551616", "seed"}) {
        seed_.set(std::string(text));
        EXPECT_EQ(EmulonOpenUnit(kZT9B), 0) << text;
    }
    seed_.set(std::string("18446744073709551615"));
    EXPECT_EQ(EmulonOpenUnit(kZT9B), 1);
}

TEST_F(ScenarioOpenTest, ALockedChannelIgnoresTheApplicationAndAnUnlockedOneFollowsIt) {
    folder_.write("wave.txt", "1\n-1\n");
    useScenario(R"({"version": 1, "models": {"*": {"channels": {
        "A": {"wave": "sine", "frequency": 50, "locked": true},
        "B": {"file": "wave.txt", "frequency": 60}}}}})");
    const int16_t handle = open(kZT9B);
    // Switching off, another wave and refused values alike: 1, and no change.
    EXPECT_EQ(EmulonSetSiggen(handle, 0, 0, 1000.0f, 1.0f, 0.0f, EMULON_WAVE_SQUARE), 1);
    EXPECT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 1.0f, 0.0f, EMULON_WAVE_SQUARE), 1);
    EXPECT_EQ(EmulonSetSiggen(handle, 1, 0, -5.0f, 0.0f, 0.0f, EMULON_WAVE_SQUARE), 1);
    // All three calls reported success, so an application cannot tell from the result that the
    // channel is locked.
    EXPECT_TRUE(source(handle, 0).on());
    EXPECT_EQ(source(handle, 0).waveType(), WaveSine);
    EXPECT_EQ(source(handle, 0).frequency(), 50.0f);

    // The application's waveform replaces the recording.
    EXPECT_EQ(EmulonSetSiggen(handle, 1, 1, 1000.0f, 1.0f, 0.0f, EMULON_WAVE_SQUARE), 1);
    EXPECT_FALSE(source(handle, 1).replaying());
    EXPECT_EQ(source(handle, 1).waveType(), WaveSquare);
}

TEST_F(ScenarioOpenTest, ARecordingSpansOnePeriodUnscaledWithItsMeanRemovedUnderAcCoupling) {
    // The comment line is skipped, leaving four entries. At 1000 Hz they share a period of 1 ms,
    // 0.25 ms each.
    folder_.write("steps.txt", "# four steps\n0\n1\n2\n3\n");
    useScenario(R"({"version": 1, "models": {"ZT9B": {"channels": {
        "A": {"file": "steps.txt", "frequency": 1000, "amplitude": 4}}}}})");
    const int16_t handle = open(kZT9B);
    SignalGenerator& a = source(handle, 0);
    constexpr int32_t kSamples = 8;
    // Comes to 0.01 V. The amplitude of 4 enters only here: the recording itself keeps its values
    // of 0 to 3 V.
    const float noiseLimit = 4.0f * 0.25f / 100.0f;
    for (const bool dcCoupled : {true, false}) {
        SCOPED_TRACE(dcCoupled ? "DC" : "AC");
        a.setDcCoupled(dcCoupled);
        std::vector<float> volts(kSamples);
        // Eight samples over two periods, each halfway into its entry.
        a.fill(0.125e-3, 4000.0f, kSamples, volts.data());
        for (int32_t i = 0; i < kSamples; ++i) {
            // The mean of 0, 1, 2 and 3 is 1.5, so AC coupling gives -1.5, -0.5, 0.5 and 1.5.
            // Sample 5 falls at 1.375 ms, in entry 1 of the second period.
            const float expected = static_cast<float>(i % 4) - (dcCoupled ? 0.0f : 1.5f);
            // Noise is only ever added upwards, hence a limit at the exact value below and at the
            // noise above.
            EXPECT_GE(volts[i], expected) << i;
            EXPECT_LE(volts[i], expected + noiseLimit) << i;
        }
    }
}

}  // namespace
}  // namespace emulon
