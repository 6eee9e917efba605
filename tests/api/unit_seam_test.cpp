#include "api/unit_seam.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Emulon.h"
#include "api/unit_table.h"
#include "support/unit_fixture.h"

namespace emulon {
namespace {

// Records what passes the seam; refuses one function and replaces the
// result of another when told to.
class RecordingHook final : public UnitCallHook {
public:
    // The hook is registered for exactly as long as this object lives, so no pointer to it stays
    // behind when the test ends. One such object at a time: the destructor sets the hook to null
    // and does not restore an earlier one.
    RecordingHook() { setUnitCallHook(this); }
    ~RecordingHook() { setUnitCallHook(nullptr); }

    bool before(const UnitCall& call, EmulonObject& unit) override {
        befores.emplace_back(nameOf(call.function));
        EXPECT_EQ(unitTable().find(call.handle), &unit);
        return refused != nameOf(call.function);
    }
    int64_t after(const UnitCall& call, int64_t result) override {
        afters.emplace_back(nameOf(call.function));
        unitOpenAfter = unitTable().find(call.handle) != nullptr;
        return replaced == nameOf(call.function) ? replacement : result;
    }

    std::vector<std::string> befores;
    std::vector<std::string> afters;
    // Empty names match no function, so by default nothing is refused or replaced.
    std::string refused;
    std::string replaced;
    int64_t replacement = 0;
    bool unitOpenAfter = false;
};

using UnitSeamTest = testing::UnitFixture;

// Pairs the name the hook should report with a call that takes just the handle; the other
// arguments are bound in the lambda.
struct ExportCall {
    const char* function;
    std::function<void(int16_t)> call;
};

TEST_F(UnitSeamTest, EveryExportOnAnOpenUnitPassesItOnceAndNoOtherCallDoes) {
    int32_t value = 0;
    float interval = 0.0f;
    int16_t units = 0;
    int16_t samples[16] = {};
    int32_t times[16] = {};
    char text[16] = {};
    const ExportCall calls[] = {
        {"EmulonGetMaxOversample", [&](int16_t h) { EmulonGetMaxOversample(h, &value); }},
        {"EmulonGetMinMaxADC", [&](int16_t h) { EmulonGetMinMaxADC(h, &value, &value); }},
        {"EmulonGetTimebase", [&](int16_t h) { EmulonGetTimebase(h, 10, 16, &interval, &units, 1, &value); }},
        {"EmulonGetTimebaseStateless",
         [&](int16_t h) { EmulonGetTimebaseStateless(h, 1, 0, 0, 10, 16, &interval, &units, 1, &value); }},
        {"EmulonGetTimesAndValues",
         [&](int16_t h) { EmulonGetTimesAndValues(h, times, samples, nullptr, nullptr, nullptr, nullptr, 0, 16); }},
        {"EmulonGetUnitInfo", [&](int16_t h) { EmulonGetUnitInfo(h, text, sizeof text, EMULON_INFO_MODEL_NAME); }},
        {"EmulonGetValues", [&](int16_t h) { EmulonGetValues(h, samples, nullptr, nullptr, nullptr, nullptr, 16); }},
        {"EmulonReady", [](int16_t h) { EmulonReady(h); }},
        {"EmulonRunBlock", [](int16_t h) { EmulonRunBlock(h, 16, 10, 1, nullptr); }},
        {"EmulonRunStreaming", [](int16_t h) { EmulonRunStreaming(h, 1, 0, 0); }},
        {"EmulonSetChannel", [](int16_t h) { EmulonSetChannel(h, 0, 1, 1, EMULON_RANGE_2V); }},
        {"EmulonSetEts", [](int16_t h) { EmulonSetEts(h, 0, 0, 0); }},
        {"EmulonSetSiggen", [](int16_t h) { EmulonSetSiggen(h, 1, 0, 1000.0f, 1.0f, 0.0f, EMULON_WAVE_SINE); }},
        {"EmulonSetTrigger", [](int16_t h) { EmulonSetTrigger(h, EMULON_TRIGGER_NONE, 0, 0, 0, 0); }},
        {"EmulonStop", [](int16_t h) { EmulonStop(h); }},
        {"EmulonCloseUnit", [](int16_t h) { EmulonCloseUnit(h); }},
    };
    // EmulonCloseUnit stands last in the table because the calls before it need the unit open.
    const int16_t handle = open(0);
    RecordingHook hook;
    // Takes no handle. Had it been recorded, the first comparison in the loop would find two names
    // instead of one.
    EmulonGetEmulatedDevices(text, sizeof text, 0);
    for (const ExportCall& export_ : calls) {
        export_.call(handle);
        ASSERT_EQ(hook.befores, std::vector<std::string>{export_.function});
        ASSERT_EQ(hook.afters, std::vector<std::string>{export_.function});
        hook.befores.clear();
        hook.afters.clear();
    }
    EXPECT_FALSE(hook.unitOpenAfter) << "after() follows the close";
    // The handle names no unit now; a new open is no call on a unit either.
    for (const ExportCall& export_ : calls) export_.call(handle);
    // The driver version is answered without a unit, so it succeeds here and still does not reach
    // the hook.
    EXPECT_GT(EmulonGetUnitInfo(handle, text, sizeof text, EMULON_INFO_DRIVER_VERSION), 0);
    EXPECT_NE(EmulonOpenUnit(0), 0);
    EXPECT_TRUE(hook.befores.empty());
    EXPECT_TRUE(hook.afters.empty());
}

TEST_F(UnitSeamTest, BeforeRefusesWithoutTheOperationAndAfterReplacesTheResult) {
    const int16_t handle = open(0);
    RecordingHook hook;
    hook.refused = "EmulonSetChannel";
    // A copy from before the call, to show that the refused call left the channel as it was. The
    // caller gets 0, and after() is not called for an operation that did not run.
    const ChannelSettings channelA = unit(handle).channel(0);
    EXPECT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_5V), 0);
    EXPECT_EQ(unit(handle).channel(0), channelA);
    EXPECT_TRUE(hook.afters.empty());

    // The refusal of EmulonSetChannel stays in force but does not touch this function. The
    // replacement is still 0, so the call returns 0 although it filled in the limit; with 7 it
    // returns 7.
    hook.replaced = "EmulonGetMaxOversample";
    int32_t limit = 0;
    EXPECT_EQ(EmulonGetMaxOversample(handle, &limit), 0);
    EXPECT_GT(limit, 0) << "the operation ran";
    hook.replacement = 7;
    EXPECT_EQ(EmulonGetMaxOversample(handle, &limit), 7);
}

}  // namespace
}  // namespace emulon
