// EMULON_SCENARIO through the built library: an application that never sets
// a signal sees the scenario's.
#include <algorithm>

#include "catalogue/device_catalogue.h"
#include "library/opt_in_fixture.h"

namespace emulon::testing {
namespace {

// Device indexes for openUnit, not handles: opening index 0 first gives handle 1.
constexpr int16_t kZT9B = 0;
constexpr int16_t kZT3A = 6;
constexpr int16_t kZT1A = 11;

using ScenarioLibrary = OptInLibrary;

TEST_F(ScenarioLibrary, AnApplicationThatSetsNoSignalSeesTheScenarios) {
    folder.write("waves/level.txt", "# a constant 0.75 V\n0.75\n");
    // The level file is named relative to the folder that holds the scenario. ZT9B has its own
    // entry; a model without one, such as ZT1A, falls to "*".
    scenario.set(folder.write("scenario.json", R"({"version": 1, "models": {
        "ZT9B": {"channels": {"A": {"wave": "square", "frequency": 1000, "amplitude": 1.5}}},
        "*": {"channels": {"A": {"file": "waves/level.txt", "frequency": 50}}}}})"));
    load();

    // As an application written for the instrument would: channels, then a capture.
    const int16_t zt9b = api().openUnit(kZT9B);
    ASSERT_EQ(api().setChannel(zt9b, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V), 1);
    const std::vector<int16_t> square = captureChannelA(zt9b, 5000, 10);
    // 1.5 V of a 2 V range, both ways.
    EXPECT_GT(*std::max_element(square.begin(), square.end()), 24000);
    // 1.5 V on the 2 V range is 1.5 / 2 * 32767, about 24575 counts, so 24000 leaves a margin of
    // some 575.
    EXPECT_LT(*std::min_element(square.begin(), square.end()), -24000);

    const int16_t zt1a = api().openUnit(kZT1A);
    ASSERT_EQ(api().setChannel(zt1a, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_1V), 1);
    for (const int16_t count : captureChannelA(zt1a, 1000, 10)) {
        // 0.75 * 32767 is about 24575. ASSERT stops at the first count out of the band instead of
        // reporting up to 1000 of them.
        ASSERT_GE(count, 24575 - 256) << "0.75 V of 1 V";
        ASSERT_LE(count, 24575 + 256);
    }
}

TEST_F(ScenarioLibrary, LockedChannelsKeepTheirSignalAndUnpluggedModelsDoNotOpen) {
    scenario.set(folder.write("scenario.json", R"({"version": 1, "models": {
        "ZT3A": {"unplugged": true},
        "*": {"channels": {"A": {"wave": "sine", "frequency": 0, "amplitude": 0.5, "offset": 0.5,
                                 "locked": true}}}}})"));
    load();
    EXPECT_EQ(api().openUnit(kZT3A), 0);
    const int16_t handle = api().openUnit(kZT9B);
    // The refused open of ZT3A used up no handle, so the first unit that does open gets 1.
    ASSERT_EQ(handle, 1);
    ASSERT_EQ(api().setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_1V), 1);
    // Both calls must report success although neither changes the signal: one with 0 and one with
    // 1 as its second argument, the latter with a negative amplitude.
    EXPECT_EQ(api().setSiggen(handle, 0, EMULON_CHANNEL_A, 1000.0f, 1.0f, 0.0f, EMULON_WAVE_SINE), 1);
    EXPECT_EQ(api().setSiggen(handle, 1, EMULON_CHANNEL_A, 1000.0f, -1.0f, 0.0f, EMULON_WAVE_SINE), 1);
    // Still the scenario's 0.5 V level (a sine at 0 Hz is its offset).
    for (const int16_t count : captureChannelA(handle, 1000, 10)) {
        // 0.5 * 32767 is about 16383; the band runs from 16127 to 16895.
        ASSERT_GE(count, 16383 - 256);
        ASSERT_LE(count, 16383 + 512);
    }
}

TEST_F(ScenarioLibrary, ABadScenarioFailsEveryOpenAndLeavesEveryHandleFree) {
    // The misspelt key sits under ZT9B alone, yet it makes the whole scenario unusable, so the
    // loop expects 0 for the other models too.
    scenario.set(folder.write("scenario.json", R"({"version": 1, "models": {"ZT9B": {"chanels": {}}}})"));
    load();
    for (int16_t model = 0; model < kCatalogueSize; ++model) EXPECT_EQ(api().openUnit(model), 0);
    // The library stays loaded here, so the next open succeeds only if the variable is looked at
    // again. Handle 1 shows that the failed opens kept none.
    scenario.set(std::nullopt);
    EXPECT_EQ(api().openUnit(kZT9B), 1);
}

}  // namespace
}  // namespace emulon::testing
