/*
 * Checks that new contents reach the target path only when they are complete. A test writes to the
 * stream, calls close() and then commit(); leaving the scope without a commit abandons the write.
 * Each test has a temporary folder of its own, whose listing afterwards shows whether a working
 * file was left behind.
 */
#include "output_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command_error.h"
#include "interrupt.h"

namespace emulon::cli {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name in the path keeps different tests apart when they run at the same time.
        // The folder is emptied first because a run that broke off may have left files in it.
        folder_ =
            fs::temp_directory_path() /
            ("emulon-output-file-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // An interrupt raised by one test must not be seen by the next one in the same process.
        clearInterrupt();
        fs::remove_all(folder_);
    }

    std::string path(const char* name) const { return (folder_ / name).string(); }

    // Binary mode keeps the bytes as they are, where text mode would translate line ends on
    // Windows.
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void put(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    // The order of a directory listing is unspecified, so comparing the result with a fixed list
    // works only while at most one file is expected.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename().string());
        return found;
    }

    fs::path folder_;
};

TEST_F(OutputFileTest, TheOldFileStaysUntilTheNewOneIsCommittedWhole) {
    const std::string target = path("capture.csv");
    put(target, "old");
    {
        OutputFile file(target);
        EXPECT_TRUE(file.isRegular());
        file.stream() << "new data";
        file.close();
        // Closing alone changes nothing at the target; the replacement waits for commit().
        EXPECT_EQ(contents(target), "old");
        file.commit();
    }
    EXPECT_EQ(contents(target), "new data");
    EXPECT_EQ(names(), std::vector<std::string>{"capture.csv"});
}

TEST_F(OutputFileTest, AFileNeverCommittedLeavesNothingBehind) {
    const std::string fresh = path("fresh.npy"), old = path("old.npy");
    put(old, "old");
    {
        // Covers both starting points: a target that does not exist yet and one whose old contents
        // must survive.
        OutputFile a(fresh), b(old);
        a.stream() << "abandoned";
        b.stream() << "abandoned";
    }
    EXPECT_EQ(contents(old), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"old.npy"});
}

TEST_F(OutputFileTest, CtrlCDuringTheWriteAbandonsIt) {
    const std::string target = path("capture.csv");
    put(target, "old");
    // Must exist before the signal is raised: under its default handling, SIGINT would end the
    // whole test program.
    const InterruptWatch interrupts;
    {
        OutputFile file(target);
        file.stream() << "first part";
        std::raise(SIGINT);
        // Stands outside the try block because writing after the interrupt is not expected to
        // throw; close() is where it is reported.
        file.stream() << "second part";
        try {
            file.close();
            FAIL() << "an interrupted write closed as complete";
        } catch (const CommandError& error) {
            EXPECT_EQ(error.code(), kExitInterrupted);
            EXPECT_NE(std::string(error.what()).find("left as it was"), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"capture.csv"});
}

TEST_F(OutputFileTest, AFolderThatDoesNotExistIsAnErrorNamingTheFile) {
    const std::string target = path("missing/capture.csv");
    try {
        // The error is due on construction, before any data has been produced.
        OutputFile file(target);
        FAIL() << "created " << target;
    } catch (const CommandError& error) {
        EXPECT_EQ(error.code(), kExitFailure);
        EXPECT_NE(std::string(error.what()).find("cannot write " + target), std::string::npos) << error.what();
    }
}

#ifndef _WIN32
TEST_F(OutputFileTest, ADeviceIsWrittenInPlace) {
    OutputFile file("/dev/null");
    EXPECT_FALSE(file.isRegular());
    file.stream() << "discarded";
    file.close();
    file.commit();
    // Still a character device, so commit() did not put a regular file in its place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(OutputFileTest, ASymbolicLinkStaysOneAndItsTargetIsReplaced) {
    const std::string target = path("real.csv"), link = path("link.csv");
    put(target, "old");
    // The link holds a relative name, which is resolved from the link's own folder and not from
    // the working directory.
    fs::create_symlink("real.csv", link);
    {
        OutputFile file(link);
        file.stream() << "new";
        file.close();
        file.commit();
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(target), "new");
}
#endif

}  // namespace
}  // namespace emulon::cli
