/*
 * Checks the way from files on disk to a loaded scenario: reading a file within a size limit,
 * finding the recordings that a scenario names, and reusing them from one load to the next. Apart
 * from the two tests of the shipped examples, each test writes its files into a temporary folder
 * of its own and then loads them by path. The tests of reuse depend on their order of steps,
 * because each load is judged against what an earlier one left behind. There, equal recording
 * pointers show that the values were kept, and changed values show that the file was read again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "scenario/recorded_wave.h"
#include "scenario/scenario.h"
#include "support/scoped_environment.h"

namespace emulon::scenario {
namespace {

// A path as a JSON string's contents: Windows paths hold backslashes.
std::string jsonEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // The backslash goes in ahead of the character it protects. Without it, the \t in C:\temp
        // would reach the JSON parser as a tab instead of the start of a folder name.
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

TEST(ScenarioFile, ReadsARegularFileUpToItsLimitAndNothingElse) {
    const testing::TemporaryFolder folder;
    const std::string path = folder.write("ten.txt", "0123456789");
    EXPECT_EQ(*readFileContents(path, 10), "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10 above and are refused with a limit
    // of 9.
    const Outcome<std::string> tooLarge = readFileContents(path, 9);
    EXPECT_FALSE(tooLarge);
    EXPECT_NE(tooLarge.reason().find("is larger than 9 bytes"), std::string::npos) << tooLarge.reason();
    EXPECT_NE(readFileContents(path + ".absent", 10).reason().find("does not exist"), std::string::npos);
    EXPECT_NE(readFileContents(folder.path().string(), 10).reason().find("is not a regular file"), std::string::npos);
}

TEST(ScenarioFile, NamesRecordingsRelativeToItsOwnFolderUnlessAbsolute) {
    const testing::TemporaryFolder folder;
    folder.write("scenes/waves/near.txt", "1\n");
    // This file lies outside the scenario's folder "scenes", so it is found only if its path is
    // taken as it stands and not joined to that folder.
    const std::string far = folder.write("far.txt", "2\n");
    const std::string document = R"({"version": 1, "models": {"ZT9B": {"channels": {
        "A": {"file": "waves/near.txt"}, "B": {"file": ")" +
                                 jsonEscaped(far) + R"("}}}}})";
    const std::string path = folder.write("scenes/scenario.json", document);

    const Outcome<Scenario> result = loadScenarioFile(path);
    ASSERT_TRUE(result) << result.reason();
    const ModelEntry& entry = *result->entryFor("ZT9B");
    ASSERT_EQ(entry.inputs.size(), 2u);
    // The two values tell the files apart: 1 can come only from the near file and 2 only from the
    // far one.
    EXPECT_EQ(*entry.inputs[0].recording, std::vector<float>{1.0f});
    EXPECT_EQ(*entry.inputs[1].recording, std::vector<float>{2.0f});

    // The file's name leads every reason.
    const Outcome<Scenario> absent = loadScenarioFile(folder.write("scenes/broken.json", "{"));
    // With a start position of 0, rfind can match only at the very beginning, so this tests for a
    // prefix and not for the name somewhere in the reason.
    EXPECT_EQ(absent.reason().rfind("scenario \"" + folder.path().string(), 0), 0u) << absent.reason();
}

// An open reads the recordings of its model's entry only, and reads a
// recording again only when its file has changed.
TEST(ScenarioFile, ReadsOnlyTheRecordingsInUseAndKeepsThemWhileUnchanged) {
    const testing::TemporaryFolder folder;
    folder.write("kept.txt", "1\n");
    const std::string path = folder.write("scenario.json", R"({"version": 1, "models": {
        "ZT9B": {"channels": {"A": {"file": "kept.txt"}, "B": {"file": "kept.txt"}}},
        "ZT9A": {"channels": {"A": {"file": "missing.txt"}}},
        "*": {"channels": {"A": {"file": "kept.txt"}}}}})");
    // Without a model, the recordings of all entries are needed, so the file missing from ZT9A's
    // entry fails the whole load.
    EXPECT_NE(loadScenarioFile(path).reason().find("missing.txt\" does not exist"), std::string::npos);
    EXPECT_FALSE(loadScenarioFile(path, "ZT9A"));
    // ZT1A has no entry and falls back to "*", whose recording exists. The missing file of ZT9A
    // does no harm here, and ZT9B's entry keeps its inputs but with a null recording.
    const Outcome<Scenario> other = loadScenarioFile(path, "ZT1A");
    ASSERT_TRUE(other) << other.reason();
    EXPECT_EQ(other->entryFor("ZT9B")->inputs[0].recording, nullptr);

    const Outcome<Scenario> first = loadScenarioFile(path, "ZT9B");
    ASSERT_TRUE(first) << first.reason();
    const auto& kept = first->entryFor("ZT9B")->inputs[0].recording;
    EXPECT_EQ(*kept, std::vector<float>{1.0f});
    // Compares the pointers, not the values: two channels that name one file share one recording,
    // and the next line expects the same of a second load.
    EXPECT_EQ(first->entryFor("ZT9B")->inputs[1].recording, kept);
    EXPECT_EQ(loadScenarioFile(path, "ZT9B")->entryFor("ZT9B")->inputs[0].recording, kept);

    // Changed in its size, or only in its time of change.
    folder.write("kept.txt", "2\n3\n");
    // Copied by value, since the scenario it comes from is a temporary that is gone after this
    // line.
    const auto changed = loadScenarioFile(path, "ZT9B")->entryFor("ZT9B")->inputs[0].recording;
    EXPECT_EQ(*changed, (std::vector<float>{2.0f, 3.0f}));
    const std::string rewritten = folder.write("kept.txt", "4\n5\n");
    // The old and the new text are both four bytes long, so only the time can reveal the change.
    // It is moved by five seconds because two quick writes might otherwise carry the same time.
    std::filesystem::last_write_time(rewritten, std::filesystem::last_write_time(rewritten) + std::chrono::seconds(5));
    EXPECT_EQ(*loadScenarioFile(path, "ZT9B")->entryFor("ZT9B")->inputs[0].recording,
              (std::vector<float>{4.0f, 5.0f}));
}

// A refused recording is kept as an accepted one is: while its file is
// unchanged, the next open refuses it again without reading it. Rewritten
// to the same size with its time of change put back, it counts as unchanged.
// The time is set both times, as the system may keep it finer than it is read.
TEST(ScenarioFile, KeepsARefusedRecordingWhileUnchanged) {
    const testing::TemporaryFolder folder;
    const std::string recording = folder.write("refused.txt", "volt\n");
    const auto modified = std::filesystem::last_write_time(recording) - std::chrono::seconds(10);
    std::filesystem::last_write_time(recording, modified);
    const std::string path = folder.write("scenario.json", R"({"version": 1, "models": {
        "ZT9B": {"channels": {"A": {"file": "refused.txt"}}}}})");
    const Outcome<Scenario> refused = loadScenarioFile(path, "ZT9B");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.reason().find("line 1: \"volt\" is not a number of volts"), std::string::npos) << refused.reason();

    // Five bytes, just as "volt\n" was, so with the time restored neither size nor time gives the
    // change away. The text would now be accepted, and the same refusal as before therefore shows
    // that it was not read.
    folder.write("refused.txt", "0.25\n");
    std::filesystem::last_write_time(recording, modified);
    EXPECT_EQ(loadScenarioFile(path, "ZT9B").reason(), refused.reason());

    // Only the time changes here, which is enough to drop the kept refusal and read the new value.
    std::filesystem::last_write_time(recording, modified + std::chrono::seconds(5));
    const Outcome<Scenario> accepted = loadScenarioFile(path, "ZT9B");
    ASSERT_TRUE(accepted) << accepted.reason();
    EXPECT_EQ(*accepted->entryFor("ZT9B")->inputs[0].recording, std::vector<float>{0.25f});
}

// Recordings up to the limit of values are read and kept whole.
TEST(ScenarioFile, ReadsARecordingOfTheMostValues) {
    const testing::TemporaryFolder folder;
    std::string text;
    text.reserve(static_cast<std::size_t>(kMaxRecordedValues) * 2);
    // Two bytes a value, as reserved above. The values alternate and their number is even, so the
    // last one is 2; a recording cut short by one value would end in 1.
    for (int32_t i = 0; i < kMaxRecordedValues; ++i) text += i % 2 == 0 ? "1\n" : "2\n";
    folder.write("long.txt", text);
    const std::string path = folder.write("scenario.json", R"({"version": 1, "models": {
        "ZT9B": {"channels": {"A": {"file": "long.txt"}, "B": {"file": "long.txt"}}}}})");
    const Outcome<Scenario> first = loadScenarioFile(path, "ZT9B");
    ASSERT_TRUE(first) << first.reason();
    const auto& volts = first->entryFor("ZT9B")->inputs[0].recording;
    ASSERT_EQ(volts->size(), static_cast<std::size_t>(kMaxRecordedValues));
    EXPECT_EQ(volts->back(), 2.0f);
    // Input 1 of a second load is compared with input 0 of the first, so one check covers sharing
    // between channels and between loads, even at the largest size.
    EXPECT_EQ(loadScenarioFile(path, "ZT9B")->entryFor("ZT9B")->inputs[1].recording, volts);
}

#ifndef _WIN32
TEST(ScenarioFile, NamesALoopOfSymbolicLinks) {
    const testing::TemporaryFolder folder;
    // The target "b" does not exist yet; a symbolic link may be made before its target, which is
    // what allows the two links to point at each other.
    std::filesystem::create_symlink(folder.path() / "b", folder.path() / "a");
    std::filesystem::create_symlink(folder.path() / "a", folder.path() / "b");
    const Outcome<std::string> loop = readFileContents((folder.path() / "a").string(), 10);
    EXPECT_NE(loop.reason().find("is a loop of symbolic links"), std::string::npos) << loop.reason();
}
#endif

TEST(ScenarioFile, TheShippedExampleIsAScenario) {
    // No model is given, so the recordings named by any entry of the example must be readable too.
    const Outcome<Scenario> result = loadScenarioFile(std::string(EMULON_SOURCE_DIR) + "/examples/scenario.json");
    ASSERT_TRUE(result) << result.reason();
    EXPECT_TRUE(result->entryFor("ZT3A")->unplugged);
    EXPECT_EQ(result->entryFor("ZT9B")->inputs.size(), 3u);
}

TEST(ScenarioFile, TheShippedFaultsExampleIsAVersion2Scenario) {
    const Outcome<Scenario> result = loadScenarioFile(std::string(EMULON_SOURCE_DIR) + "/examples/faults.json");
    ASSERT_TRUE(result) << result.reason();
    const ModelEntry& zt9b = *result->entryFor("ZT9B");
    EXPECT_EQ(zt9b.clockRate, 100.0);
    EXPECT_EQ(zt9b.faults.fails.size(), 2u);
    EXPECT_EQ(zt9b.faults.readies.size(), 1u);
    EXPECT_EQ(zt9b.faults.drops.size(), 1u);
    EXPECT_EQ(zt9b.faults.delayOf(ExportedFunction::EmulonGetTimesAndValues), 20.0);
    // at() throws on an empty list, so an example without this fault fails the test instead of
    // reading past the end.
    EXPECT_EQ(zt9b.faults.unplugs.at(0).afterCaptures, 10u);
    EXPECT_EQ(result->entryFor("ZT3A")->faults.unplugs.at(0).afterMs, 5000.0);
    EXPECT_EQ(result->entryFor("ZT1A")->faults.delayOf(ExportedFunction::EmulonOpenUnit), 500.0);
}

}  // namespace
}  // namespace emulon::scenario
