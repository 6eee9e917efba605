// EMULON_SEED (and a scenario's seed) through the built library, across
// processes: the same seed and calls give the same bytes.
#include <map>
#include <sstream>

#include "library/opt_in_fixture.h"
#include "support/child_process.h"

namespace emulon::testing {
namespace {

class SeedAcrossProcesses : public OptInLibrary {
protected:
    // Runs the seeded session in a process of its own and returns its block bytes.
    std::string session(const std::string& name) {
        const std::string output = (folder.path() / name).string();
        EXPECT_EQ(runProgram(programBeside("emulon_seeded_session"), {output}), 0) << name;
        return folder.read(name);
    }

    std::map<int32_t, int32_t> streamed(const std::string& name) const {
        std::istringstream lines(folder.read(name + ".stream"));
        std::map<int32_t, int32_t> byTime;
        int32_t time = 0;
        int32_t value = 0;
        while (lines >> time >> value) byTime[time] = value;
        return byTime;
    }
};

TEST_F(SeedAcrossProcesses, TheSameSeedGivesTheSameBytesAndAnotherSeedOthers) {
    seed.set("7");
    const std::string first = session("first");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(session("second"), first);

    // Streams: how many samples a read gets follows real time, but a sample
    // at the same time in the stream has the same value.
    const std::map<int32_t, int32_t> firstStream = streamed("first");
    const std::map<int32_t, int32_t> secondStream = streamed("second");
    int32_t common = 0;
    for (const auto& [time, value] : firstStream) {
        const auto found = secondStream.find(time);
        if (found == secondStream.end()) continue;
        ++common;
        EXPECT_EQ(found->second, value) << "at " << time << " ms";
    }
    EXPECT_GT(common, 10);

    seed.set("8");
    EXPECT_NE(session("other"), first);
    // Without a seed, runs vary.
    seed.set(std::nullopt);
    EXPECT_NE(session("unseeded"), session("unseeded again"));
}

TEST_F(SeedAcrossProcesses, SetInTheProcessItSeedsEveryUnitOpenedAfterwards) {
    load();
    // Opened, captured and closed twice: the same handle, the same calls.
    const auto capture = [&] {
        const int16_t handle = api().openUnit(0);
        EXPECT_EQ(handle, 1);
        EXPECT_EQ(api().setSiggen(handle, 1, EMULON_CHANNEL_A, 1234.5f, 1.0f, 0.0f, EMULON_WAVE_TRIANGLE), 1);
        EXPECT_EQ(api().setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_1V), 1);
        std::vector<int16_t> values = captureChannelA(handle, 4000, 9);
        EXPECT_EQ(api().closeUnit(handle), 1);
        return values;
    };
    const std::vector<int16_t> unseeded = capture();
    EXPECT_NE(capture(), unseeded);
    seed.set("99");
    const std::vector<int16_t> seeded = capture();
    EXPECT_EQ(capture(), seeded);
}

TEST_F(SeedAcrossProcesses, TheVariableWinsOverTheScenariosSeed) {
    seed.set("7");
    const std::string seven = session("seven");
    seed.set("8");
    const std::string eight = session("eight");
    seed.set(std::nullopt);
    scenario.set(folder.write("scenario.json", R"({"version": 1, "seed": 7})"));
    EXPECT_EQ(session("from the file"), seven);
    seed.set("8");
    EXPECT_EQ(session("variable and file"), eight);
}

}  // namespace
}  // namespace emulon::testing
