// EMULON_TRACE through the built library: a line for every call, a reason
// for every 0.
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "catalogue/device_catalogue.h"
#include "library/opt_in_fixture.h"

namespace emulon::testing {
namespace {

using Json = nlohmann::json;

// Indexes into the device catalogue, as openUnit() takes them. The expected reasons below spell
// out these models' names, channel counts and limits, so another index here breaks those texts.
constexpr int16_t kZT9B = 0;
constexpr int16_t kZT7DA = 4;

// Names the trace file before a test loads the library, then reads it back as parsed JSON while
// the library may still be loaded. Tests make a call and look at the line it left.
class TraceLibrary : public OptInLibrary {
protected:
    // Runs before the test body, so the variable is set by the time load() is called. Only the
    // path is chosen here; the file is not created, which lets a test check that the library made
    // none.
    void SetUp() override {
        tracePath_ = (folder.path() / "calls.jsonl").string();
        trace.set(tracePath_);
    }

    // Reads the whole file afresh at each call, so a line must have reached the file by the time
    // the traced call returns. A torn or blank line makes Json::parse throw and fails the test. A
    // file that does not exist gives an empty vector, on which back() must not be used.
    std::vector<Json> lines() const {
        std::ifstream file(tracePath_, std::ios::binary);
        std::vector<Json> parsed;
        for (std::string line; std::getline(file, line);) parsed.push_back(Json::parse(line));
        return parsed;
    }

    std::string tracePath_;
};

TEST_F(TraceLibrary, AnUnloadAloneStartsNoTrace) {
    load();
    unloadWithoutCalls();
    // Existence is checked, not emptiness: a trace opened at load and left without lines would
    // fail here too.
    EXPECT_FALSE(std::filesystem::exists(tracePath_));
}

TEST_F(TraceLibrary, WritesOneLinePerCallWithItsArgumentsAndResult) {
    load();
    const int16_t handle = api().openUnit(kZT9B);
    int32_t minAdc = 0;
    api().getMinMaxADC(handle, &minAdc, nullptr);
    api().setSiggen(handle, 1, EMULON_CHANNEL_B, 1000.0f, 0.0f, 0.25f, EMULON_WAVE_SQUARE);

    const std::vector<Json> calls = lines();
    // Stops the test when the count is off, since the checks below index calls[0] to calls[2].
    ASSERT_EQ(calls.size(), 3u);
    for (const Json& call : calls) {
        EXPECT_TRUE(call["tick"].is_number_unsigned()) << call;
        // The three calls come from one thread, so their lines must carry the same thread value.
        EXPECT_EQ(call["thread"], calls[0]["thread"]);
    }
    EXPECT_EQ(calls[0]["function"], "EmulonOpenUnit");
    EXPECT_EQ(calls[0]["arguments"], Json({{"deviceIndex", 0}}));
    EXPECT_EQ(calls[0]["result"], handle);
    // A call that succeeded has no reason key at all, not an empty one.
    EXPECT_FALSE(calls[0].contains("reason"));
    // Pointers are traced only as "non-null" or JSON null, never as addresses, which would differ
    // between runs.
    EXPECT_EQ(calls[1]["arguments"], Json({{"handle", handle}, {"minAdc", "non-null"}, {"maxAdc", nullptr}}));
    EXPECT_EQ(calls[1]["result"], 1);
    const Json& siggen = calls[2];
    EXPECT_EQ(siggen["function"], "EmulonSetSiggen");
    EXPECT_EQ(siggen["arguments"]["amplitude"], 0.0);
    // 0.25 has an exact binary form, so the float survives the way through JSON text and can be
    // compared for equality.
    EXPECT_EQ(siggen["arguments"]["offset"], 0.25);
    EXPECT_EQ(siggen["result"], 0);
    EXPECT_EQ(siggen["reason"], "amplitude 0 V is outside the range above 0 up to 100 V");
}

// One refused call and the line it must leave. The call is given both open units and uses the one
// its reason needs, or neither.
struct FailingCall {
    const char* function;
    std::function<int32_t(const LibraryFunctions&, int16_t zt9b, int16_t zt7da)> call;
    std::string reason;
};

// The cases run in order on the same two units, so state carries over. The getValues case near the
// end needs ZT7DA without an enabled channel, which holds because the setChannel cases before it
// on that unit are refused. A case that enabled one would change that reason.
TEST_F(TraceLibrary, GivesTheReasonOfEveryRefusal) {
    // The last valid index is kCatalogueSize - 1, so kCatalogueSize itself is the first one
    // refused.
    const std::string kNoModel = " names no model (0.." + std::to_string(kCatalogueSize - 1) + ")";
    constexpr int16_t kPastTheTable = EMULON_MAX_UNITS + 1;
    const FailingCall cases[] = {
        {"EmulonOpenUnit", [](auto& api, int16_t, int16_t) { return api.openUnit(kCatalogueSize); },
         "device index " + std::to_string(kCatalogueSize) + kNoModel},
        {"EmulonCloseUnit", [](auto& api, int16_t, int16_t) { return api.closeUnit(7); },
         "handle 7 names no open unit"},
        {"EmulonGetEmulatedDevices", [](auto& api, int16_t, int16_t) { return api.getEmulatedDevices(nullptr, 0, -1); },
         std::string("device index -1") + kNoModel},
        {"EmulonGetUnitInfo", [](auto& api, int16_t u, int16_t) { return api.getUnitInfo(u, nullptr, 10, 1); },
         "the string is null: nothing was written"},
        {"EmulonGetMaxOversample", [](auto& api, int16_t, int16_t) { return api.getMaxOversample(0, nullptr); },
         "handle 0 names no open unit"},
        {"EmulonGetTimebase",
         [](auto& api, int16_t u, int16_t) { return api.getTimebase(u, 30, 100, nullptr, nullptr, 1, nullptr); },
         "timebase 30 is outside 0..19 for ZT9B"},
        {"EmulonGetTimebase",
         [](auto& api, int16_t u, int16_t) { return api.getTimebase(u, 5, 100, nullptr, nullptr, 17, nullptr); },
         "oversample 17 is outside 0..16 for ZT9B"},
        {"EmulonGetTimebaseStateless",
         [](auto& api, int16_t u, int16_t) {
             // The 3 selects two channels: 4194304 samples x 1 x 2 = 8388608, twice the memory.
             // One channel alone would need exactly the 4194304 there are.
             return api.getTimebaseStateless(u, 3, 0, 0, 5, 4194304, nullptr, nullptr, 1, nullptr);
         },
         "4194304 samples at oversample 1 on 2 channels need 8388608 samples of memory; ZT9B has 4194304"},
        {"EmulonGetTimebaseStateless",
         [](auto& api, int16_t u, int16_t) {
             // The same two channels with only 100 samples, so memory cannot be the cause and the
             // timebase is what gets refused.
             return api.getTimebaseStateless(u, 3, 0, 0, 0, 100, nullptr, nullptr, 1, nullptr);
         },
         "2 channels cannot share timebase 0 on ZT9B"},
        {"EmulonSetChannel", [](auto& api, int16_t, int16_t d) { return api.setChannel(d, 2, 1, 1, 8); },
         "channel C does not exist on ZT7DA (2 channels)"},
        {"EmulonSetChannel", [](auto& api, int16_t, int16_t d) { return api.setChannel(d, 4, 1, 1, 8); },
         "channel 4 does not exist on ZT7DA (2 channels)"},
        {"EmulonSetChannel", [](auto& api, int16_t u, int16_t) { return api.setChannel(u, 0, 1, 1, 0); },
         "range 0 (0.01 V) is not offered on channel A of ZT9B"},
        {"EmulonSetChannel", [](auto& api, int16_t u, int16_t) { return api.setChannel(u, 0, 1, 1, 15); },
         "range 15 is outside 0..14"},
        {"EmulonSetTrigger", [](auto& api, int16_t, int16_t d) { return api.setTrigger(d, 4, 0, 0, 0, 0); },
         "ZT7DA has no external trigger input"},
        {"EmulonSetTrigger", [](auto& api, int16_t u, int16_t) { return api.setTrigger(u, 0, 0, 2, 0, 0); },
         "direction 2 is neither 0 (rising) nor 1 (falling)"},
        {"EmulonSetTrigger", [](auto& api, int16_t u, int16_t) { return api.setTrigger(u, 0, 0, 0, -101, 0); },
         "delay -101 is outside -100..100 percent"},
        {"EmulonSetTrigger", [](auto& api, int16_t u, int16_t) { return api.setTrigger(u, 0, 0, 0, 0, -1); },
         "auto-trigger time -1 ms is outside 0..1000 ms"},
        {"EmulonSetEts", [](auto& api, int16_t u, int16_t) { return api.setEts(u, 1, 0, 21); },
         "ETS cycles 21 are outside 1..20 for ZT9B; ETS is now off"},
        {"EmulonSetEts", [](auto& api, int16_t u, int16_t) { return api.setEts(u, 0, 0, 0); },
         "ETS is now off (mode 0): there is no interval"},
        {"EmulonSetSiggen", [](auto& api, int16_t u, int16_t) { return api.setSiggen(u, 1, 3, 1.0f, 1.0f, 0.0f, 0); },
         "channel 3 does not exist on ZT9B (2 channels, the external input is 2)"},
        {"EmulonSetSiggen", [](auto& api, int16_t u, int16_t) { return api.setSiggen(u, 1, 0, 2e11f, 1.0f, 0.0f, 0); },
         "frequency 2e+11 Hz is outside 0..1e+11 Hz"},
        {"EmulonSetSiggen",
         [](auto& api, int16_t u, int16_t) { return api.setSiggen(u, 1, 0, 1.0f, 1.0f, -100.5f, 0); },
         "offset -100.5 V is outside -100..100 V"},
        {"EmulonRunBlock", [](auto& api, int16_t u, int16_t) { return api.runBlock(u, 0, 5, 1, nullptr); },
         "sample count 0 is not positive"},
        {"EmulonRunStreaming", [](auto& api, int16_t u, int16_t) { return api.runStreaming(u, 0, 0, 0); },
         "a sample interval of 0 ms is not allowed"},
        {"EmulonGetValues",
         [](auto& api, int16_t, int16_t d) {
             // A real buffer with a matching count, so that the missing channel is the only thing
             // left to refuse.
             int16_t values[4];
             return api.getValues(d, values, nullptr, nullptr, nullptr, nullptr, 4);
         },
         "no channel of the unit is enabled"},
        {"EmulonStop", [](auto& api, int16_t, int16_t) { return api.stop(kPastTheTable); },
         "handle " + std::to_string(kPastTheTable) + " names no open unit"},
    };
    load();
    const int16_t zt9b = api().openUnit(kZT9B);
    const int16_t zt7da = api().openUnit(kZT7DA);
    for (const FailingCall& c : cases) {
        // Names the case in a failure message, as all of them share the checks below.
        SCOPED_TRACE(c.reason.c_str());
        EXPECT_EQ(c.call(api(), zt9b, zt7da), 0);
        // The newest line belongs to the call just made. Had that call written none, this would be
        // the line before it, whose function or reason differs.
        const Json last = lines().back();
        EXPECT_EQ(last["function"], c.function);
        EXPECT_EQ(last["result"], 0);
        EXPECT_EQ(last["reason"], c.reason);
    }
}

// Neither 0 here is a mistake of the caller, yet each carries a reason. The stream is started
// while the block is still running, and is accepted without a stop() in between.
TEST_F(TraceLibrary, ReadinessAndEmptyStreamingReadsSayWhyTheyAreZero) {
    load();
    const int16_t handle = api().openUnit(kZT9B);
    ASSERT_EQ(api().setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_1V), 1);
    // A capture of about 55 s: far from complete when asked at once.
    ASSERT_EQ(api().runBlock(handle, 100000, 19, 1, nullptr), 1);
    EXPECT_EQ(api().ready(handle), 0);
    EXPECT_EQ(lines().back()["reason"], "the capture is not complete yet");

    // A stream of one value a minute has none to give at once.
    ASSERT_EQ(api().runStreaming(handle, 30000, 0, 0), 1);
    int16_t values[8];
    EXPECT_EQ(api().getValues(handle, values, nullptr, nullptr, nullptr, nullptr, 8), 0);
    EXPECT_EQ(lines().back()["reason"], "no new sample interval has passed since the last read");
}

TEST_F(TraceLibrary, RefusalsOnlyWritesTheLinesOfRefusedCallsAlone) {
    // Anything but 1 leaves every line in.
    for (const char* value : {"1", "0", "yes"}) {
        // The library appends to an existing trace, so lines left by the previous value would
        // spoil the count. In the first round there is no file, and remove() just returns false.
        std::filesystem::remove(tracePath_);
        refusalsOnly.set(value);
        load();
        const int16_t handle = api().openUnit(kZT9B);
        ASSERT_EQ(api().setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_1V), 1);
        EXPECT_EQ(api().setChannel(handle, EMULON_CHANNEL_C, 1, 1, EMULON_RANGE_1V), 0);
        // A capture of about 55 s, and a stream of a value a minute: each 0 only says "not yet".
        ASSERT_EQ(api().runBlock(handle, 100000, 19, 1, nullptr), 1);
        EXPECT_EQ(api().ready(handle), 0);
        ASSERT_EQ(api().runStreaming(handle, 30000, 0, 0), 1);
        int16_t values[8];
        EXPECT_EQ(api().getValues(handle, values, nullptr, nullptr, nullptr, nullptr, 8), 0);
        // Also a 0 from ready(), but for a handle that names no unit: this one is a refusal and
        // stays in the trace.
        EXPECT_EQ(api().ready(99), 0);
        const bool refusalsAlone = std::string(value) == "1";
        const std::vector<Json> calls = lines();
        // Eight calls are made after load(). With "1" only two leave a line: setChannel for
        // channel C and ready(99). In the full trace the channel C call is third, after openUnit
        // and the channel A call, hence index 2 below.
        ASSERT_EQ(calls.size(), refusalsAlone ? 2u : 8u) << value;
        const Json& refused = calls[refusalsAlone ? 0 : 2];
        EXPECT_EQ(refused["reason"], "channel C does not exist on ZT9B (2 channels)");
        EXPECT_EQ(calls.back()["arguments"]["handle"], 99);
        EXPECT_EQ(calls.back()["result"], 0);
    }
}

// The fourth line lacks the colon after "ZT9B". Four spaces, six characters of quoted name and one
// space put the unexpected brace at column 12.
TEST_F(TraceLibrary, AScenarioThatCannotBeUsedIsExplainedWithItsLineAndColumn) {
    scenario.set(folder.write("scenario.json", "{\n  \"version\": 1,\n  \"models\": {\n    \"ZT9B\" {}\n  }\n}\n"));
    load();
    EXPECT_EQ(api().openUnit(kZT9B), 0);
    const std::string reason = lines().back()["reason"];
    // Only parts of the reason are compared, as the folder's path differs from run to run.
    EXPECT_NE(reason.find("scenario.json"), std::string::npos) << reason;
    EXPECT_NE(reason.find("line 4, column 12"), std::string::npos) << reason;
}

TEST_F(TraceLibrary, ATraceThatCannotBeWrittenIsSwitchedOffAndFailsNoCall) {
    // Replaces the path from SetUp, while tracePath_ keeps the old one. lines() would find nothing
    // here, so the results of the calls are the only evidence.
    trace.set((folder.path() / "no such folder" / "calls.jsonl").string());
    load();
    EXPECT_EQ(api().openUnit(kZT9B), 1);
    EXPECT_EQ(api().closeUnit(1), 1);
    trace.set(folder.path().string());  // a folder: no file can be opened there under its name
    load();
    EXPECT_EQ(api().openUnit(kZT9B), 1);
}

}  // namespace
}  // namespace emulon::testing
