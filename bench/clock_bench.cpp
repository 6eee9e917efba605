// An application's capture loop against a unit whose clock runs fast: 100
// block captures of 1 s windows each, with the scenario's clock at 1000 and
// at 1 (real time), through the exported functions. Prints both wall times
// and their ratio. Usage: emulon_clock_bench [captures]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Emulon.h"
#include "bench/private_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// The slowest timebase of the model and the samples that fill 1 s with it.
struct Window {
    int16_t timebase;
    int32_t samples;
};

Window secondWindow(int16_t handle) {
    Window window{0, 0};
    for (int16_t timebase = 0; timebase < 64; ++timebase) {
        float intervalNs = 0.0f;
        if (EmulonGetTimebase(handle, timebase, 1, &intervalNs, nullptr, 1, nullptr) == 0) break;
        window = Window{timebase, static_cast<int32_t>(1e9 / intervalNs) + 1};
    }
    return window;
}

// Seconds of wall time for the loop at a clock, or a negative value when a call fails.
double captureLoop(const std::filesystem::path& folder, const char* clock, int captures) {
    const std::filesystem::path scenario = folder / (std::string("clock-") + clock + ".json");
    std::ofstream(scenario) << R"({"version": 2, "models": {"*": {"clock": )" << clock << "}}}";
    setenv("EMULON_SCENARIO", scenario.string().c_str(), 1);
    const int16_t handle = EmulonOpenUnit(0);
    unsetenv("EMULON_SCENARIO");
    if (handle == 0 || EmulonSetChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V) == 0) return -1.0;
    const Window window = secondWindow(handle);
    std::vector<int16_t> values(static_cast<size_t>(window.samples));
    const auto start = Clock::now();
    for (int capture = 0; capture < captures; ++capture) {
        int32_t captureTime = 0;
        if (EmulonRunBlock(handle, window.samples, window.timebase, 1, &captureTime) == 0) return -1.0;
        // As an application that polls without sleeping.
        while (EmulonReady(handle) == 0) std::this_thread::yield();
        if (EmulonGetValues(handle, values.data(), nullptr, nullptr, nullptr, nullptr, window.samples) == 0) {
            return -1.0;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EmulonCloseUnit(handle);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int captures = argc > 1 ? std::atoi(argv[1]) : 100;
    if (captures < 1) {
        std::fprintf(stderr, "usage: %s [captures]\n", argv[0]);
        return 1;
    }
    const emulon::bench::PrivateFolder privateFolder("emulon-clock-bench");
    const std::filesystem::path& folder = privateFolder.path();
    const double fast = captureLoop(folder, "1000", captures);
    const double real = captureLoop(folder, "1", captures);
    if (fast <= 0.0 || real <= 0.0) {
        std::fprintf(stderr, "a call of the capture loop failed\n");
        return 1;
    }
    std::printf("\n%d block captures of 1 s windows (wall time)\n", captures);
    std::printf("%-12s %12.3f s\n%-12s %12.3f s\n%-12s %12.1f x  (goal: at least 500 x)\n", "clock 1", real,
                "clock 1000", fast, "clock 1 / 1000", real / fast);
    std::printf("goal\tblock captures, clock 1 / clock 1000\t%.3f s / %.3f s\t%.1f\t>= 500\t%s\n", real, fast,
                real / fast, real / fast >= 500.0 ? "met" : "MISSED");
    return 0;
}
