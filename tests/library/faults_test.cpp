// Version-2 scenarios through the built library: faults on cue, each with its
// reason in the trace, and a unit clock that runs faster or slower.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "library/opt_in_fixture.h"
#include "support/child_process.h"
#include "support/polling.h"

namespace emulon::testing {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Catalogue indexes, as openUnit() takes them. The scenarios key their entries by model name
// instead.
constexpr int16_t kZT9B = 0;
constexpr int16_t kZT3A = 6;

// Fractional milliseconds on a steady clock, so neither truncation nor a change of the wall clock
// can tip a comparison with a bound.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Writes a scenario, loads the library with it and reads back the trace that the library leaves.
// SetUp() only names the trace file: each test loads after its scenario is in place, and has to
// unload before it can load with another.
class FaultLibrary : public OptInLibrary {
protected:
    void SetUp() override {
        tracePath_ = (folder.path() / "calls.jsonl").string();
        trace.set(tracePath_);
    }

    // Loads the library with a version-2 scenario whose ZT9B entry is `entry`.
    void loadWith(const std::string& entry, const char* seedText = nullptr) {
        // seedText goes in unquoted, as a JSON number. Entry {"clock": 100} with seed 5 gives
        // {"version": 2, "seed": 5, "models": {"ZT9B": {"clock": 100}}}. With a null seedText the
        // key is left out.
        scenario.set(folder.write("scenario.json", std::string(R"({"version": 2, )") +
                                                       (seedText ? std::string(R"("seed": )") + seedText + ", " : "") +
                                                       R"("models": {"ZT9B": )" + entry + "}}"));
        load();
    }

    // Reads the whole trace anew at each call, one JSON value per line. A missing file gives an
    // empty list; a line that is not JSON throws and so fails the test.
    std::vector<Json> lines() const {
        std::ifstream file(tracePath_, std::ios::binary);
        std::vector<Json> parsed;
        for (std::string line; std::getline(file, line);) parsed.push_back(Json::parse(line));
        return parsed;
    }
    Json lastLine() const {
        const std::vector<Json> all = lines();
        return all.empty() ? Json() : all.back();
    }
    // The reason of the latest traced call, or "" when it has none. Ask for it before making
    // another call, which would put its own line last. At least one line must exist, since value()
    // throws on a null Json.
    std::string lastReason() const { return lastLine().value("reason", ""); }

    // Also makes the unit's first EmulonSetChannel call, which counts for faults that go by call
    // number. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    int16_t openZT9B() {
        const int16_t handle = api().openUnit(kZT9B);
        EXPECT_NE(handle, 0) << lastReason();
        EXPECT_EQ(api().setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V), 1);
        return handle;
    }

    // Asks for as many samples as values holds, from channel A alone. The vector must be sized
    // beforehand, and its old contents show whether a refused call wrote anything.
    int32_t readBlock(int16_t handle, std::vector<int16_t>& values) {
        return api().getValues(handle, values.data(), nullptr, nullptr, nullptr, nullptr,
                               static_cast<int32_t>(values.size()));
    }

    std::string tracePath_;
};

// One fault, the calls that show it, and the reason of the call it refuses.
struct FaultCase {
    const char* name;
    // The JSON object that loadWith() puts under "ZT9B".
    const char* entry;
    std::function<int32_t(const LibraryFunctions&, int16_t)> refusedCall;  // after the open
    const char* reason;
};

TEST_F(FaultLibrary, EachKindRefusesOnCueWithItsReason) {
    // In the first case the loop's own setChannel is call 1 and the refused one is call 2. It sets
    // channel B, so the count goes by function, whatever the channel.
    const FaultCase cases[] = {
        {"fail by call number", R"({"faults": [{"fail": {"function": "EmulonSetChannel", "calls": [2, 4]}}]})",
         [](auto& api, int16_t h) { return api.setChannel(h, EMULON_CHANNEL_B, 1, 1, EMULON_RANGE_1V); },
         "injected fault: call 2 of EmulonSetChannel fails"},
        {"unplug at once", R"({"faults": [{"unplug": {"after_ms": 0}}]})",
         [](auto& api, int16_t h) { return api.stop(h); },
         "injected fault: unit 1 (ZT9B) was unplugged 0 ms after its open"},
        {"unplug after a capture", R"({"faults": [{"unplug": {"after_captures": 1}}]})",
         [](auto& api, int16_t h) {
             EXPECT_EQ(api.runBlock(h, 1000, 10, 1, nullptr), 1);  // the capture's own call succeeds
             return api.ready(h);
         },
         "injected fault: unit 1 (ZT9B) was unplugged after capture 1"},
        {"never ready", R"({"faults": [{"ready": {"never": true}}]})",
         [](auto& api, int16_t h) {
             EXPECT_EQ(api.runBlock(h, 1000, 10, 1, nullptr), 1);
             // Gives the short capture time to finish, so that the 0 that follows is owed to the
             // fault and not to samples still being taken.
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             return api.ready(h);
         },
         "injected fault: the capture never completes"},
        {"ready late", R"({"faults": [{"ready": {"late_ms": 60000}}]})",
         [](auto& api, int16_t h) {
             EXPECT_EQ(api.runBlock(h, 1000, 10, 1, nullptr), 1);
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             return api.ready(h);
         },
         "injected fault: the capture completes 60000 ms late"},
        {"every sample dropped", R"({"faults": [{"drop": {"every_ms": 60000, "for_ms": 59999}}]})",
         [](auto& api, int16_t h) {
             // The window covers the end of each period: of 60000 ms the last 59999 are dropped,
             // which leaves 1 ms, the sample at 0.
             EXPECT_EQ(api.runStreaming(h, 1, 0, 0), 1);
             int16_t values[500];
             // Only the sample at 0 ms is kept of the first minute.
             EXPECT_TRUE(eventually([&] { return api.getValues(h, values, nullptr, nullptr, nullptr, nullptr, 500) == 1; }));
             // The kept sample was taken by the read above. This pause lets further samples fall
             // due, all of them inside the window, so the next read has something to drop.
             std::this_thread::sleep_for(std::chrono::milliseconds(30));
             // 77 is a marker: if it is still in every element after the read, nothing was
             // written.
             std::fill(std::begin(values), std::end(values), int16_t{77});
             const int32_t read = api.getValues(h, values, nullptr, nullptr, nullptr, nullptr, 500);
             EXPECT_TRUE(std::all_of(std::begin(values), std::end(values), [](int16_t v) { return v == 77; }));
             return read;
         },
         "injected fault: every sample of the read fell in a dropped window"},
    };
    // Every case gets a freshly loaded library. The expected reasons depend on it, as they name
    // unit 1 and count calls from the load or the open.
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        loadWith(c.entry);
        const int16_t handle = api().openUnit(kZT9B);
        ASSERT_EQ(handle, 1);
        api().setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V);  // call 1: not yet a fault's
        EXPECT_EQ(c.refusedCall(api(), handle), 0);
        // Must come before closeUnit(), whose trace line would otherwise be the last.
        EXPECT_EQ(lastReason(), c.reason);
        // A unit can still be closed after its fault has struck, even when it was unplugged.
        EXPECT_EQ(api().closeUnit(handle), 1);
        unload();
    }
}

TEST_F(FaultLibrary, ALateCaptureBecomesReadyOnceItsLatenessHasPassed) {
    // 60 s late at clock 100: 0.6 real s.
    loadWith(R"({"clock": 100, "faults": [{"ready": {"late_ms": 60000}}]})");
    const int16_t handle = openZT9B();
    ASSERT_EQ(api().runBlock(handle, 1000, 10, 1, nullptr), 1);
    // Taken after runBlock() returns, so the measured wait comes out slightly short. The bound of
    // 590 ms instead of 600 allows for that.
    const auto started = Clock::now();
    EXPECT_TRUE(eventually([&] { return api().ready(handle) == 1; }));
    EXPECT_GE(msSince(started), 590.0);
}

TEST_F(FaultLibrary, AFailingCallChangesNothingAndWritesNothing) {
    loadWith(R"({"faults": [{"fail": {"function": "EmulonGetTimebase", "calls": [1]}},
                            {"fail": {"function": "EmulonRunBlock", "calls": [1]}}]})");
    const int16_t handle = openZT9B();
    // Values that a successful call would replace, so an unchanged -1 shows that the refused call
    // left its outputs alone.
    float interval = -1.0f;
    int32_t maxSamples = -1;
    EXPECT_EQ(api().getTimebase(handle, 10, 1000, &interval, nullptr, 1, &maxSamples), 0);
    EXPECT_EQ(interval, -1.0f);
    EXPECT_EQ(maxSamples, -1);
    int32_t captureTime = -1;
    EXPECT_EQ(api().runBlock(handle, 1000, 10, 1, &captureTime), 0);
    EXPECT_EQ(captureTime, -1);
    // A unit with no capture pending answers 1. A capture begun in spite of the refusal could
    // still be running and answer 0.
    EXPECT_EQ(api().ready(handle), 1) << "no capture was started";
    // The next calls are calls 2.
    EXPECT_EQ(api().getTimebase(handle, 10, 1000, &interval, nullptr, 1, &maxSamples), 1);
    EXPECT_EQ(api().runBlock(handle, 1000, 10, 1, &captureTime), 1);
}

TEST_F(FaultLibrary, AnUnplugEndsACaptureUnderWayButNotAnotherUnitAndAReopenWorks) {
    loadWith(R"({"faults": [{"unplug": {"after_ms": 300}}]})");
    // Taken before the open, so msSince(opened) is never less than the unit's own age. A reading
    // of at most 250 ms therefore means that the unplug at 300 ms is still ahead.
    const auto opened = Clock::now();
    const int16_t zt9b = openZT9B();
    const int16_t zt3a = api().openUnit(kZT3A);
    ASSERT_NE(zt3a, 0);
    ASSERT_EQ(api().setChannel(zt3a, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V), 1);
    // A second of samples: still under way at the unplug.
    if (msSince(opened) > 250.0) GTEST_SKIP() << "too slow a machine to start the capture before the unplug";
    ASSERT_EQ(api().runBlock(zt9b, 244141, 12, 1, nullptr), 1);
    // Begins after the open, so the unit is more than 300 ms old when it ends, while the
    // one-second capture could not have finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    ASSERT_GT(msSince(opened), 300.0);
    EXPECT_EQ(api().ready(zt9b), 0);
    // The capture alone would also make ready() answer 0, so only the reason tells the unplug
    // apart from a capture that is still running.
    EXPECT_EQ(lastReason(), "injected fault: unit 1 (ZT9B) was unplugged 300 ms after its open");
    std::vector<int16_t> values(1000, 77);
    EXPECT_EQ(readBlock(zt9b, values), 0);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](int16_t v) { return v == 77; })) << "nothing written";
    EXPECT_EQ(api().stop(zt9b), 0);

    // The other unit goes on.
    EXPECT_EQ(captureChannelA(zt3a, 1000, 10).size(), 1000u);
    // Closing frees the handle; the model opens again, plugged back in.
    EXPECT_EQ(api().closeUnit(zt9b), 1);
    EXPECT_EQ(api().closeUnit(zt9b), 0);
    // Handle 1 is free again while the other unit holds its own, so the reopened unit gets the
    // same number. More than 300 ms have passed since the first open, and the capture below shows
    // that the old unplug does not carry over.
    const int16_t again = openZT9B();
    EXPECT_EQ(again, zt9b);
    EXPECT_EQ(captureChannelA(again, 1000, 10).size(), 1000u);
}

// Without a seed the failing calls can differ from run to run, so only their number can be
// checked, and only within a band.
TEST_F(FaultLibrary, AnUnseededUnitFailsAboutTheStatedFraction) {
    loadWith(R"({"faults": [{"fail": {"function": "EmulonGetMaxOversample", "probability": 0.3}}]})");
    const int16_t handle = openZT9B();
    constexpr int kCalls = 2000;
    int failed = 0;
    // A null output pointer is accepted by this function, so each 0 counted here comes from the
    // injected fault.
    for (int i = 0; i < kCalls; ++i) failed += api().getMaxOversample(handle, nullptr) == 0 ? 1 : 0;
    // Mean 600, standard deviation 20.5: 8 of them either side cannot flake.
    EXPECT_GT(failed, 600 - 164);
    EXPECT_LT(failed, 600 + 164);
}

// This process does not load the library. Each session is a child process that loads it, opens a
// ZT9B and writes one character for each of 200 calls, so nothing held in memory can carry the
// sequence over.
TEST_F(FaultLibrary, ASeededUnitFailsTheSameCallsInTwoProcesses) {
    scenario.set(folder.write("scenario.json", R"({"version": 2, "seed": 11, "models": {"ZT9B": {"faults": [
        {"fail": {"function": "EmulonGetMaxOversample", "probability": 0.5}}]}}})"));
    const auto session = [&](const std::string& name) {
        const std::string output = (folder.path() / name).string();
        // The child exits with 0 only if loading, opening and writing all worked; its other exit
        // codes tell which step failed.
        EXPECT_EQ(runProgram(programBeside("emulon_fault_session"), {output}), 0) << name;
        return folder.read(name);
    };
    const std::string first = session("first");
    ASSERT_EQ(first.size(), 200u);
    EXPECT_EQ(session("second"), first);
    // Two outputs of a single repeated character would also be equal. Both outcomes must occur for
    // the comparison to mean anything.
    EXPECT_NE(first.find('0'), std::string::npos);
    EXPECT_NE(first.find('1'), std::string::npos);
}

TEST_F(FaultLibrary, ADelayedCallReturnsNoEarlierThanItsDelay) {
    scenario.set(folder.write("scenario.json", R"({"version": 2, "models": {
        "ZT9B": {"faults": [{"delay": {"function": "EmulonOpenUnit", "ms": 120}},
                            {"delay": {"function": "EmulonGetMinMaxADC", "ms": 150}}]},
        "*": {"faults": [{"delay": {"function": "EmulonGetEmulatedDevices", "ms": 80}}]}}})"));
    load();
    struct Timed {
        const char* function;
        std::function<int32_t()> call;
        // Used twice: as the least time the call may take and as the delay its trace line must
        // state.
        double ms;
    };
    int16_t handle = 0;
    int32_t minAdc = 0;
    char name[16];
    // The order matters: the first call stores the handle that the second uses. The lambdas
    // capture by reference and so see the stored value.
    const Timed calls[] = {
        {"EmulonOpenUnit", [&] { return handle = api().openUnit(kZT9B); }, 120},
        {"EmulonGetMinMaxADC", [&] { return api().getMinMaxADC(handle, &minAdc, nullptr); }, 150},
        // A model without an entry of its own takes the any-model entry's.
        {"EmulonGetEmulatedDevices", [&] { return api().getEmulatedDevices(name, sizeof name, kZT3A); }, 80},
    };
    for (const Timed& timed : calls) {
        const auto start = Clock::now();
        EXPECT_NE(timed.call(), 0) << timed.function;
        // A lower bound only, since a busy machine can add any amount to the delay.
        EXPECT_GE(msSince(start), timed.ms) << timed.function;
        const Json line = lastLine();
        EXPECT_EQ(line["function"], timed.function);
        // The trace gives the delay set in the scenario, not the time measured, so equality holds.
        EXPECT_EQ(line["delayed_ms"], timed.ms);
    }
    // The delayed calls still did their work and filled their outputs.
    EXPECT_LT(minAdc, 0);
    EXPECT_STREQ(name, "ZT3A");
    // The undelayed calls say nothing of a delay.
    EXPECT_EQ(api().stop(handle), 1);
    EXPECT_FALSE(lastLine().contains("delayed_ms"));
}

TEST_F(FaultLibrary, ADroppedWindowIsMissingFromTheTimesAndNothingElseIs) {
    // Windows whose edges fall on whole milliseconds or between them; times
    // in ms are kept where t us modulo every_us is below every_us - for_us.
    struct DropCase {
        const char* drop;
        int everyUs, forUs;
    };
    const DropCase cases[] = {
        {R"({"every_ms": 100, "for_ms": 15})", 100000, 15000},
        // Every whole millisecond starts a window of 0.1 ms: none is lost.
        {R"({"every_ms": 0.1, "for_ms": 0.05})", 100, 50},
        // Windows of 0.3 ms: every third sample, from 2 ms on, is in the lost part.
        {R"({"every_ms": 0.3, "for_ms": 0.1})", 300, 100},
        {R"({"every_ms": 2.5, "for_ms": 1})", 2500, 1000},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.drop);
        // At clock 100, 500 ms of stream time pass in 5 real ms.
        loadWith(std::string(R"({"clock": 100, "faults": [{"drop": )") + c.drop + "}]}");
        const int16_t handle = openZT9B();
        ASSERT_EQ(api().runStreaming(handle, 1, 0, 0), 1);
        std::vector<int32_t> times;
        for (int read = 0; read < 1000 && (times.empty() || times.back() < 480); ++read) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Room for a second of the unit's samples: a busy machine's pause loses none.
            std::vector<int32_t> chunk(100000);
            std::vector<int16_t> values(chunk.size());
            const int32_t n = api().getTimesAndValues(handle, chunk.data(), values.data(), nullptr, nullptr, nullptr,
                                                      nullptr, EMULON_TIME_MS, static_cast<int32_t>(chunk.size()));
            times.insert(times.end(), chunk.begin(), chunk.begin() + std::max(n, 0));
        }
        ASSERT_FALSE(times.empty());
        ASSERT_GE(times.back(), 480);
        std::vector<int32_t> expected;
        for (int32_t t = 0; t <= times.back(); ++t) {
            if (t * 1000 % c.everyUs < c.everyUs - c.forUs) expected.push_back(t);
        }
        EXPECT_EQ(times, expected);
        unload();
    }
}

TEST_F(FaultLibrary, ASeededUnitGivesTheSameDataAtAnyClock) {
    std::vector<int16_t> blocks[2];
    // Keyed by time, because the two runs split the stream into reads at different places and end
    // at different times.
    std::map<int32_t, int16_t> streams[2];
    const char* clocks[] = {"1", "100"};
    for (int run = 0; run < 2; ++run) {
        loadWith(std::string(R"({"clock": )") + clocks[run] + "}", "5");
        const int16_t handle = openZT9B();
        blocks[run] = captureChannelA(handle, 2000, 8);
        ASSERT_EQ(api().runStreaming(handle, 1, 0, 0), 1);
        // Reads a real ms apart: at either clock every sample up to 150 ms of the unit's time.
        for (int read = 0; read < 1000 && (streams[run].empty() || streams[run].rbegin()->first < 150); ++read) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::vector<int32_t> times(100000);
            std::vector<int16_t> values(times.size());
            const int32_t n = api().getTimesAndValues(handle, times.data(), values.data(), nullptr, nullptr, nullptr,
                                                      nullptr, EMULON_TIME_MS, static_cast<int32_t>(times.size()));
            // Only the first n elements were filled; a result of 0 or less skips the loop.
            for (int32_t i = 0; i < n; ++i) streams[run][times[i]] = values[i];
        }
        // The second run needs a new load to take up its own clock.
        unload();
    }
    EXPECT_EQ(blocks[0], blocks[1]);
    int common = 0;
    for (const auto& [time, value] : streams[0]) {
        const auto found = streams[1].find(time);
        // One run may have read further than the other, so a time found in only one of them is no
        // difference.
        if (found == streams[1].end()) continue;
        ++common;
        EXPECT_EQ(found->second, value) << "at " << time << " ms";
    }
    // Keeps the loop above from passing with little or nothing compared. Both runs read on to 150
    // ms, so up to 151 times, 0 to 150, can be shared at the least.
    EXPECT_GT(common, 100);
}

TEST_F(FaultLibrary, AtClock100ASecondsCaptureIsReadyWithin100RealMs) {
    loadWith(R"({"clock": 100})");
    const int16_t handle = openZT9B();
    int32_t captureTime = 0;
    // 244141 samples 4.096 us apart: 1 s.
    ASSERT_EQ(api().runBlock(handle, 244141, 12, 1, &captureTime), 1);
    // The stated time is the unit's, not divided by the clock: 244141 * 4096 ns = 1000001536 ns,
    // although the real wait is about 10 ms.
    ASSERT_GE(captureTime, 1000000000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The wait is over; only the worker's search may still be running on a busy machine.
    EXPECT_TRUE(eventually([&] {
        if (api().ready(handle) == 1) return true;
        // A 0 is tolerated for this reason alone. One that blamed the capture's duration would
        // mean that the clock had not shortened it.
        EXPECT_EQ(lastReason(), "the capture's start is not yet known");
        return false;
    }));
}

TEST_F(FaultLibrary, AtClockATenthATenMsCaptureIsNotReadyBefore50RealMs) {
    loadWith(R"({"clock": 0.1})");
    const int16_t handle = openZT9B();
    int32_t captureTime = 0;
    // 2442 * 4096 ns = 10002432 ns of the unit's time, which at clock 0.1 last about 100 real ms.
    ASSERT_EQ(api().runBlock(handle, 2442, 12, 1, &captureTime), 1);  // 10 ms
    ASSERT_EQ(captureTime / 1000000, 10);
    const auto started = Clock::now();
    for (int poll = 0; poll < 10000; ++poll) {
        // Polled before the time is read: if less than 50 ms have passed afterwards, the answer
        // was given within them too. A clock that was ignored would let a 1 through after about 10
        // ms.
        const int16_t ready = api().ready(handle);
        if (msSince(started) >= 50.0) break;  // this poll may have come later
        ASSERT_EQ(ready, 0) << "poll " << poll;
    }
    EXPECT_TRUE(eventually([&] { return api().ready(handle) == 1; }));
}

// The second case is refused for "fail" only: a "delay" may name EmulonOpenUnit, as the delay test
// does.
TEST_F(FaultLibrary, ABadVersion2EntryFailsEveryOpenWithItsKeyPath) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"clock": 5000})", "models.ZT9B.clock: 5000 is outside 0.01..1000"},
        {R"({"faults": [{"fail": {"function": "EmulonOpenUnit", "calls": [1]}}]})",
         "models.ZT9B.faults[0].fail.function: \"EmulonOpenUnit\" takes no unit handle"},
    };
    for (const auto& [entry, reason] : cases) {
        loadWith(entry);
        // Opens a ZT3A although the bad entry is the ZT9B's: one bad entry makes the whole
        // scenario unusable, for every model.
        EXPECT_EQ(api().openUnit(kZT3A), 0);
        // Looks for the key path and message within the reason, which may have other text around
        // them.
        EXPECT_NE(lastReason().find(reason), std::string::npos) << lastReason();
        unload();
    }
}

}  // namespace
}  // namespace emulon::testing
