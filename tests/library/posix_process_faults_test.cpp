// The library in processes that meet faults of the host: a trace whose pipe
// loses its reader, a FIFO nobody reads, a file-size limit, processes sharing
// one trace, a scenario swapped for a FIFO, fork. Each case runs in a child
// process, so that a signal or a hang is a failure of the test, not its end.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "library/opt_in_fixture.h"
#include "support/library_functions.h"
#include "support/library_loader.h"
#include "support/polling.h"

namespace emulon::testing {
namespace {

struct ChildEnd {
    bool hung = false;
    int exitCode = -1;  // -1 unless it exited
    int signal = 0;     // the signal that ended it, if one did
};

std::string describe(const ChildEnd& end) {
    if (end.hung) return "hung";
    if (end.signal != 0) return "killed by signal " + std::to_string(end.signal);
    return "exited with " + std::to_string(end.exitCode);
}

pid_t startChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    return child;
}

// Waits generously for the child; one still running then has hung and is
// killed. A child that waits for children of its own waits for less.
ChildEnd waitForChild(pid_t child, int seconds = 90) {
    ChildEnd end;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        end.hung = true;
    } else if (WIFEXITED(status)) {
        end.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

ChildEnd inChild(const std::function<int()>& body, int seconds = 90) {
    return waitForChild(startChild(body), seconds);
}

#define EXPECT_CHILD_SUCCEEDS(end) EXPECT_EQ(describe(end), "exited with 0")

// In a child: loads the library with EMULON_TRACE (and EMULON_SCENARIO,
// when given) set, and runs the calls; 0 when every call gave what it should.
int traced(const std::string& tracePath, const std::function<bool(const LibraryFunctions&)>& calls,
           const char* scenario = nullptr) {
    setenv("EMULON_TRACE", tracePath.c_str(), 1);
    if (scenario != nullptr) setenv("EMULON_SCENARIO", scenario, 1);
    LoadedLibrary library;
    const LibraryFunctions api(library);
    if (!api.complete()) return 2;
    return calls(api) ? 0 : 1;
}

bool openAndClose(const LibraryFunctions& api) { return api.openUnit(0) == 1 && api.closeUnit(1) == 1; }

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

class ProcessFaults : public OptInLibrary {};

TEST_F(ProcessFaults, APipeWhoseReaderGoesAwaySwitchesTheTraceOffWithoutASignal) {
    EXPECT_CHILD_SUCCEEDS(inChild([] {
        int ends[2];
        if (pipe(ends) != 0) return 3;
        return traced("/proc/self/fd/" + std::to_string(ends[1]), [&](const LibraryFunctions& api) {
            const bool first = api.openUnit(0) == 1;  // traced: the pipe has its reader
            close(ends[0]);
            return first && api.closeUnit(1) == 1 && openAndClose(api);
        });
    }));
}

TEST_F(ProcessFaults, AFifoWithoutAReaderIsNoTraceAndNoWait) {
    const std::string fifo = (folder.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_CHILD_SUCCEEDS(inChild([&] { return traced(fifo, openAndClose); }));
}

// A writer that failed part-way left half a line; the next starts a new one.
// Under a file-size limit, the write that fails raises no SIGXFSZ in the host.
TEST_F(ProcessFaults, ATraceStartsAfterAPartialLineAndStopsAtTheFileSizeLimit) {
    const std::string path = folder.write("calls.jsonl", "{\"tick\": 1, \"thr");
    EXPECT_CHILD_SUCCEEDS(inChild([&] { return traced(path, openAndClose); }));
    std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "{\"tick\": 1, \"thr");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["function"], "EmulonOpenUnit");

    const auto size = static_cast<rlim_t>(std::filesystem::file_size(path));
    EXPECT_CHILD_SUCCEEDS(inChild([&] {
        const rlimit limit{size, size};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        return traced(path, [](const LibraryFunctions& api) { return openAndClose(api) && openAndClose(api); });
    }));
    EXPECT_EQ(linesOf(path).size(), 3u);
}

// Lines longer than a pipe takes whole were written in pieces that
// interleaved; now each is one write of at most that length.
TEST_F(ProcessFaults, ProcessesSharingATraceWriteWholeLines) {
    const std::string path = (folder.path() / "calls.jsonl").string();
    // A scenario whose name is long and all control characters makes the
    // longest reasons there are.
    const std::string scenario = (folder.path() / std::string(1000, '\x01')).string();
    constexpr int kProcesses = 4;
    constexpr int kOpens = 300;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(startChild([&] {
            return traced(
                path,
                [](const LibraryFunctions& api) {
                    for (int i = 0; i < kOpens; ++i) {
                        if (api.openUnit(0) != 0) return false;
                    }
                    return true;
                },
                scenario.c_str());
        }));
    }
    for (const pid_t child : children) EXPECT_CHILD_SUCCEEDS(waitForChild(child));
    const std::vector<std::string> lines = linesOf(path);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kProcesses * kOpens));
    int invalid = 0;
    for (const std::string& line : lines) {
        if (line.size() >= 4096 || !nlohmann::json::accept(line)) ++invalid;
    }
    EXPECT_EQ(invalid, 0);
}

// A child the host starts inherits no descriptor of the trace.
TEST_F(ProcessFaults, TheTraceIsClosedOnExec) {
    const std::string path = (folder.path() / "calls.jsonl").string();
    trace.set(path);
    load();
    ASSERT_EQ(api().openUnit(0), 1);
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
        ++found;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    }
    EXPECT_EQ(found, 1);
}

// The scenario is checked on the file opened, not before: a FIFO swapped in
// between would make the open wait for a writer forever.
TEST_F(ProcessFaults, AScenarioSwappedForAFifoIsRefusedWithoutWaiting) {
    const std::string path = (folder.path() / "scenario.json").string();
    const std::string regular = folder.write("regular.json", R"({"version": 1})");
    const std::string fifo = (folder.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = startChild([&] {
        setenv("EMULON_SCENARIO", path.c_str(), 1);
        LoadedLibrary library;
        const LibraryFunctions api(library);
        for (int i = 0; i < 3000; ++i) {
            if (api.openUnit(0) == 1) api.closeUnit(1);
        }
        return 0;
    });
    // Each in turn takes the scenario's name, by hard links renamed over it.
    std::atomic<bool> swapping{true};
    std::thread swapper([&] {
        const std::string spare = path + ".next";
        for (int i = 0; swapping.load(); ++i) {
            if (link(i % 2 == 0 ? regular.c_str() : fifo.c_str(), spare.c_str()) == 0) rename(spare.c_str(), path.c_str());
        }
    });
    const ChildEnd end = waitForChild(child);
    swapping.store(false);
    swapper.join();
    EXPECT_CHILD_SUCCEEDS(end);
}

// A child forked after units were opened, as Python's multiprocessing does,
// closes them, or exits, without waiting for worker threads it has not got.
TEST_F(ProcessFaults, AForkedChildClosesItsParentsUnitsOrExits) {
    EXPECT_CHILD_SUCCEEDS(inChild([] {
        LoadedLibrary library;  // never unloaded here: exit does it
        const LibraryFunctions api(library);
        const int16_t parked = api.openUnit(0);
        const int16_t searching = api.openUnit(0);
        api.setChannel(parked, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_5V);
        api.setChannel(searching, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_5V);
        api.setTrigger(parked, EMULON_TRIGGER_NONE, 0, 0, 0, 0);
        if (api.runBlock(parked, 1000, 10, 1, nullptr) != 1 || !eventually([&] { return api.ready(parked) == 1; })) {
            return 3;
        }
        // A search that never ends: a sine too slow to reach the level.
        api.setSiggen(searching, 1, EMULON_CHANNEL_A, 1e-9f, 1.0f, 0.0f, EMULON_WAVE_SINE);
        api.setTrigger(searching, EMULON_CHANNEL_A, 32000, EMULON_RISING, 0, 0);
        if (api.runBlock(searching, 1000, 0, 1, nullptr) != 1) return 4;

        constexpr int kSeconds = 40;
        const ChildEnd closed = inChild(
            [&] { return api.closeUnit(parked) == 1 && api.closeUnit(searching) == 1 ? 0 : 1; }, kSeconds);
        const ChildEnd exited = inChild(
            [] {
                std::exit(0);
                return 1;
            },
            kSeconds);
        if (describe(closed) != "exited with 0") return 10 + closed.exitCode + (closed.hung ? 20 : 0);
        if (describe(exited) != "exited with 0") return 40 + (exited.hung ? 20 : 0);
        // The parent's own units and workers are as they were.
        return api.closeUnit(parked) == 1 && api.closeUnit(searching) == 1 ? 0 : 5;
    }));
}

}  // namespace
}  // namespace emulon::testing
