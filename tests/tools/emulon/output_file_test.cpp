#include "output_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "command_error.h"
#include "interrupt.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#endif

namespace emulon::cli {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stamped, so that two runs of the suite side by side keep apart.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder_ = fs::temp_directory_path() /
                  ("emulon-output-file-" + std::to_string(stamp) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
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
        OutputFile file(target);
        FAIL() << "created " << target;
    } catch (const CommandError& error) {
        EXPECT_EQ(error.code(), kExitFailure);
        EXPECT_NE(std::string(error.what()).find("cannot write " + target), std::string::npos) << error.what();
    }
}

#ifdef _WIN32
// Whether Everyone may do anything with the file.
bool everyoneHasAccess(const std::string& file) {
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &access,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    BYTE world[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof world;
    CreateWellKnownSid(WinWorldSid, nullptr, world, &size);
    bool found = access == nullptr;  // no list at all: everyone may
    for (DWORD i = 0; access && i < access->AceCount; ++i) {
        ACE_HEADER* entry = nullptr;
        if (!GetAce(access, i, reinterpret_cast<void**>(&entry)) || entry->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        if (EqualSid(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, world)) found = true;
    }
    LocalFree(descriptor);
    return found;
}

// The temporary file is written through the handle its creation returned,
// which no one else may open or delete meanwhile; a file only its owner
// could use is replaced by one only its owner can use.
TEST_F(OutputFileTest, TheHandleIsKeptAndAReplacedFileKeepsItsAccessList) {
    const std::string target = path("secret.csv");
    put(target, "");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoA(target.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                    nullptr, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    char* ownerText = nullptr;
    ConvertSidToStringSidA(owner, &ownerText);
    const std::string onlyOwner = std::string("D:P(A;;FA;;;SY)(A;;FA;;;") + ownerText + ")";
    LocalFree(ownerText);
    LocalFree(descriptor);
    fs::remove(target);
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(onlyOwner.c_str(), SDDL_REVISION_1, &descriptor,
                                                                     nullptr));
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    const HANDLE made = CreateFileA(target.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    LocalFree(descriptor);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);
    ASSERT_FALSE(everyoneHasAccess(target));
    {
        OutputFile file(target);
        file.stream() << "new";
        for (const std::string& name : names()) {
            if (name.find(".part-") == std::string::npos) continue;
            const std::string temporary = path(name.c_str());
            const HANDLE other = CreateFileA(temporary.c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_EQ(other, INVALID_HANDLE_VALUE) << name << " could be opened while written";
            if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
            EXPECT_FALSE(DeleteFileA(temporary.c_str())) << name << " could be deleted while written";
        }
        file.close();
        file.commit();
    }
    EXPECT_EQ(contents(target), "new");
    EXPECT_FALSE(everyoneHasAccess(target)) << "the replaced file is open to everyone";
}
#else
TEST_F(OutputFileTest, ADeviceIsWrittenInPlace) {
    OutputFile file("/dev/null");
    EXPECT_FALSE(file.isRegular());
    file.stream() << "discarded";
    file.close();
    file.commit();
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A descriptor named as a file, as a shell's redirection gives it: appended
// to where it stands, with nothing created or renamed anywhere.
TEST_F(OutputFileTest, ADescriptorNamedAsAFileIsWrittenWhereItStands) {
    const std::string log = path("log.txt");
    put(log, "line1\n");
    const int descriptor = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    const std::string number = std::to_string(descriptor);
    for (const std::string& name : {"/dev/fd/" + number, "/proc/self/fd/" + number, "/dev//fd/./" + number}) {
        OutputFile file(name);
        EXPECT_FALSE(file.isRegular()) << name;
        file.stream() << "csv by " << name << '\n';
        file.close();
        file.commit();
    }
    close(descriptor);
    EXPECT_EQ(contents(log), "line1\ncsv by /dev/fd/" + number + "\ncsv by /proc/self/fd/" + number + "\ncsv by /dev//fd/./" +
                                 number + "\n");
    EXPECT_EQ(names(), std::vector<std::string>{"log.txt"});
    EXPECT_THROW(OutputFile("/dev/fd/999999"), CommandError);
}

mode_t modeOf(const std::string& file) {
    struct stat status {};
    return stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A replaced file keeps its permissions, from the moment the new one is
// created; a new one goes with the default mode, or with another file's.
TEST_F(OutputFileTest, AReplacedFileKeepsItsModeAndANewOneTakesTheModeOfItsData) {
    const mode_t mask = umask(022);
    umask(mask);
    struct Case {
        const char* name;
        int oldMode;  // -1: no old file
        mode_t expected;
    };
    const Case cases[] = {
        {"secret.csv", 0600, 0600},
        {"shared.csv", 0664, 0664},
        {"fresh.csv", -1, static_cast<mode_t>(0666 & ~mask)},
    };
    for (const Case& c : cases) {
        const std::string target = path(c.name);
        if (c.oldMode >= 0) {
            put(target, "old");
            chmod(target.c_str(), static_cast<mode_t>(c.oldMode));
        }
        OutputFile file(target);
        // Its sidecar, new, and readable by no one the data keep out, even while written.
        OutputFile sidecar(target + ".json", &file);
        for (const auto& entry : fs::directory_iterator(folder_)) {
            if (entry.path().filename().string().find(".part-") == std::string::npos) continue;
            EXPECT_EQ(modeOf(entry.path().string()) & 077 & ~(c.expected & 077), 0u) << c.name << " while written";
        }
        for (OutputFile* written : {&file, &sidecar}) {
            written->stream() << "new";
            written->close();
            written->commit();
        }
        EXPECT_EQ(modeOf(target), c.expected) << c.name;
        EXPECT_EQ(modeOf(target + ".json"), c.expected) << c.name;
    }
}

// Another local user, uid 65534 (nobody), as the tests that need one see it:
// they run as root, which can act as that user, and skip elsewhere.
constexpr uid_t kOtherUser = 65534;

#define NEEDS_ROOT()                                                                                    \
    do {                                                                                                \
        if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as a second user (uid 65534) as well"; \
    } while (0)

// Runs work as the other user in a child process; its pid.
template <class Work>
pid_t startAsOtherUser(Work work) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(2);
        work();
        _exit(0);
    }
    return child;
}

void stop(pid_t child) {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

// The other user, with write access to a folder the output goes to, swaps
// each new temporary file there for a link to a file only root may write.
TEST_F(OutputFileTest, ATemporaryFileSwappedForALinkNeverRedirectsTheWrite) {
    NEEDS_ROOT();
    const fs::path shared = folder_ / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    const std::string victim = path("victim");
    put(victim, "secret");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, shared.c_str(), IN_CREATE), 0);
    const pid_t attacker = startAsOtherUser([&] {
        alignas(inotify_event) char events[4096];
        std::string planted;  // its own link's creation is seen too, and left alone
        for (;;) {
            const ssize_t got = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (!event->len || !std::strstr(event->name, ".part-") || planted == event->name) continue;
                const std::string name = (shared / event->name).string();
                if (unlink(name.c_str()) == 0 && symlink(victim.c_str(), name.c_str()) == 0) planted = event->name;
            }
        }
    });
    close(watch);
    // Bounded in runs and time; the old reopening by name lost within a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int runs = 0, swapped = 0;
    for (; runs < 3000 && std::chrono::steady_clock::now() < until; ++runs) {
        const std::string out = (shared / "out.csv").string();
        try {
            OutputFile file(out);
            file.stream() << "capture " << runs << '\n';
            file.close();
            file.commit();
        } catch (const CommandError& error) {
            // Gone before the rename, or another file in its place: either way an error.
            ++swapped;
            EXPECT_EQ(error.code(), kExitFailure) << error.what();
        }
        if (contents(victim) != "secret") break;
        // What the swap left in its place goes, so that each run starts alike.
        std::error_code ignored;
        if (fs::is_symlink(fs::symlink_status(out, ignored))) fs::remove(out, ignored);
    }
    stop(attacker);
    EXPECT_EQ(contents(victim), "secret") << "written through a planted link in run " << runs;
    EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    std::cout << runs << " runs, " << swapped << " with the temporary file swapped\n";
}

// A link to a file only root may write, in a folder of the given mode and
// owner, made by the given owner: followed only where the kernel's rule for
// sticky folders would follow it, and refused in any folder everyone may write to.
TEST_F(OutputFileTest, ALinkIsFollowedOnlyWhereAnotherUserCouldNotHavePlantedIt) {
    NEEDS_ROOT();
    struct Case {
        const char* name;
        fs::perms folderMode;
        uid_t folderOwner, linkOwner;
        bool followed;
    };
    const fs::perms everyone = fs::perms::all, sticky = fs::perms::all | fs::perms::sticky_bit,
                    private_ = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    const Case cases[] = {
        {"another user's link in a sticky folder", sticky, 0, kOtherUser, false},
        {"another user's link in a folder everyone writes to", everyone, 0, kOtherUser, false},
        {"the caller's own link in a sticky folder", sticky, 0, 0, true},
        {"the folder owner's link in a sticky folder", sticky, kOtherUser, kOtherUser, true},
        {"another user's link in a folder only its owner writes to", private_, kOtherUser, kOtherUser, true},
    };
    const std::string victim = path("victim");
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(victim, "secret");
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        const fs::path folder = folder_ / ("folder" + std::to_string(++number));
        fs::create_directory(folder);
        ASSERT_EQ(lchown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        fs::permissions(folder, c.folderMode);
        const std::string link = (folder / "capture.csv").string();
        fs::create_symlink(victim, link);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        try {
            OutputFile file(link);
            file.stream() << "new";
            file.close();
            file.commit();
            EXPECT_TRUE(c.followed) << "wrote through the link";
        } catch (const CommandError& error) {
            EXPECT_FALSE(c.followed) << error.what();
            const std::string message = error.what();
            EXPECT_NE(message.find("cannot write " + link + ": it is a symbolic link that nobody (uid 65534) owns"),
                      std::string::npos)
                << message;
        }
        EXPECT_EQ(contents(victim), c.followed ? "new" : "secret");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
    // Through a link of the caller's own, to one that another user planted.
    const std::string own = path("own.csv");
    fs::create_symlink((folder_ / "folder1" / "capture.csv").string(), own);
    put(victim, "secret");
    EXPECT_THROW(OutputFile file(own), CommandError);
    EXPECT_EQ(contents(victim), "secret");
}

// Root writing over another user's file leaves it theirs.
TEST_F(OutputFileTest, AFileReplacedByRootKeepsItsOwnerAndGroup) {
    NEEDS_ROOT();
    const std::string target = path("theirs.csv");
    put(target, "old");
    ASSERT_EQ(chown(target.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    {
        OutputFile file(target);
        file.stream() << "new";
        file.close();
        file.commit();
    }
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kOtherUser);
    EXPECT_EQ(status.st_gid, kOtherUser);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(contents(target), "new");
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
