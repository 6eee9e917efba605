// Timed recordings through the built library (both DLLs under Wine): a
// sigrok session and a WAV replayed, the trigger finding the session's edge.
#include <algorithm>

#include "library/opt_in_fixture.h"
#include "scenario/timed/capture_bytes.h"
#include "support/polling.h"

namespace emulon::testing {
namespace {

constexpr int16_t kZT9B = 0;

using TimedRecordingLibrary = OptInLibrary;

TEST_F(TimedRecordingLibrary, ReplaysASessionTriggeredOnItsEdgeAndAWav) {
    // A square of 1000 samples at 1.953125 MHz (512 ns, a timebase's
    // interval): -1 V, then +1 V from sample 400.
    std::vector<float> square(1000, -1.0f);
    std::fill(square.begin() + 400, square.end(), 1.0f);
    folder.write("square.sr", sigrokSessionOf("1953125 Hz", {"CH1"}, {square}));
    // 16-bit PCM at 0.25 of full scale, played at scale 2: 0.5 V.
    std::string frames;
    for (int i = 0; i < 100; ++i) frames += std::string("\x00\x20", 2);
    folder.write("level.wav", wavOf(1, 16, 1, 48000, frames));
    scenario.set(folder.write("scenario.json", R"({"version": 2, "models": {"*": {"channels": {
        "A": {"capture": "square.sr"}, "B": {"capture": "level.wav", "scale": 2}}}}})"));
    load();

    const int16_t handle = api().openUnit(kZT9B);
    ASSERT_EQ(api().setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V), 1);
    ASSERT_EQ(api().setChannel(handle, EMULON_CHANNEL_B, 1, 1, EMULON_RANGE_1V), 1);
    // Rising through 0 V with the trigger at the block's middle.
    ASSERT_EQ(api().setTrigger(handle, EMULON_CHANNEL_A, 0, EMULON_RISING, -50, 0), 1);
    constexpr int32_t kSamples = 400;
    float interval = 0.0f;
    int16_t timebase = 0;
    // The first timebase the unit allows at the file's interval or above.
    for (; timebase < 64; ++timebase) {
        if (api().getTimebase(handle, timebase, kSamples, &interval, nullptr, 1, nullptr) == 1 && interval >= 512.0f)
            break;
    }
    ASSERT_EQ(interval, 512.0f) << "a timebase of the file's own interval";
    std::vector<int16_t> a(kSamples);
    std::vector<int16_t> b(kSamples);
    ASSERT_EQ(api().runBlock(handle, kSamples, timebase, 1, nullptr), 1);
    ASSERT_TRUE(eventually([&] { return api().ready(handle) == 1; }));
    ASSERT_EQ(api().getValues(handle, a.data(), b.data(), nullptr, nullptr, nullptr, kSamples), kSamples);
    // Low before the middle, high after it: the edge of the file, not noise.
    const auto high = static_cast<int16_t>(32767 / 2);
    EXPECT_TRUE(std::all_of(a.begin(), a.begin() + kSamples / 2 - 1, [&](int16_t v) { return v < -high; }));
    EXPECT_TRUE(std::all_of(a.begin() + kSamples / 2 + 1, a.end(), [&](int16_t v) { return v > high; }));
    for (const int16_t count : b) ASSERT_EQ(count, 16384) << "0.5 V of 1 V, with no noise";
}

}  // namespace
}  // namespace emulon::testing
