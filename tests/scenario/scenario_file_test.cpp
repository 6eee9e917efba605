#include <gtest/gtest.h>

#include <string>

#include "scenario/scenario.h"
#include "support/scoped_environment.h"

namespace emulon::scenario {
namespace {

// A path as a JSON string's contents: Windows paths hold backslashes.
std::string jsonEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

TEST(ScenarioFile, ReadsARegularFileUpToItsLimitAndNothingElse) {
    const testing::TemporaryFolder folder;
    const std::string path = folder.write("ten.txt", "0123456789");
    EXPECT_EQ(readFileContents(path, 10).text, "0123456789");
    const FileContents tooLarge = readFileContents(path, 9);
    EXPECT_EQ(tooLarge.text, "");
    EXPECT_NE(tooLarge.error.find("is larger than 9 bytes"), std::string::npos) << tooLarge.error;
    EXPECT_NE(readFileContents(path + ".absent", 10).error.find("does not exist"), std::string::npos);
    EXPECT_NE(readFileContents(folder.path().string(), 10).error.find("is not a regular file"), std::string::npos);
}

TEST(ScenarioFile, NamesRecordingsRelativeToItsOwnFolderUnlessAbsolute) {
    const testing::TemporaryFolder folder;
    folder.write("scenes/waves/near.txt", "1\n");
    const std::string far = folder.write("far.txt", "2\n");
    const std::string document = R"({"version": 1, "models": {"ZT9B": {"channels": {
        "A": {"file": "waves/near.txt"}, "B": {"file": ")" +
                                 jsonEscaped(far) + R"("}}}}})";
    const std::string path = folder.write("scenes/scenario.json", document);

    const ParseResult result = loadScenarioFile(path);
    ASSERT_TRUE(result.scenario) << result.error;
    const ModelEntry& entry = *result.scenario->entryFor("ZT9B");
    ASSERT_EQ(entry.inputs.size(), 2u);
    EXPECT_EQ(*entry.inputs[0].recording, std::vector<float>{1.0f});
    EXPECT_EQ(*entry.inputs[1].recording, std::vector<float>{2.0f});

    // The file's name leads every reason.
    const ParseResult absent = loadScenarioFile(folder.write("scenes/broken.json", "{"));
    EXPECT_EQ(absent.error.rfind("scenario \"" + folder.path().string(), 0), 0u) << absent.error;
}

TEST(ScenarioFile, TheShippedExampleIsAScenario) {
    const ParseResult result = loadScenarioFile(std::string(EMULON_SOURCE_DIR) + "/examples/scenario.json");
    ASSERT_TRUE(result.scenario) << result.error;
    EXPECT_TRUE(result.scenario->entryFor("ZT3A")->unplugged);
    EXPECT_EQ(result.scenario->entryFor("ZT9B")->inputs.size(), 3u);
}

TEST(ScenarioFile, TheShippedFaultsExampleIsAVersion2Scenario) {
    const ParseResult result = loadScenarioFile(std::string(EMULON_SOURCE_DIR) + "/examples/faults.json");
    ASSERT_TRUE(result.scenario) << result.error;
    const ModelEntry& zt9b = *result.scenario->entryFor("ZT9B");
    EXPECT_EQ(zt9b.clockRate, 100.0);
    EXPECT_EQ(zt9b.faults.fails.size(), 2u);
    EXPECT_EQ(zt9b.faults.readies.size(), 1u);
    EXPECT_EQ(zt9b.faults.drops.size(), 1u);
    EXPECT_EQ(zt9b.faults.delayOf(ExportedFunction::EmulonGetTimesAndValues), 20.0);
    EXPECT_EQ(zt9b.faults.unplugs.at(0).afterCaptures, 10u);
    EXPECT_EQ(result.scenario->entryFor("ZT3A")->faults.unplugs.at(0).afterMs, 5000.0);
    EXPECT_EQ(result.scenario->entryFor("ZT1A")->faults.delayOf(ExportedFunction::EmulonOpenUnit), 500.0);
}

}  // namespace
}  // namespace emulon::scenario
