// The unit's own clock: real time run faster or slower, and everything the
// unit measures in milliseconds following it.
#include <cmath>
#include <vector>

#include "support/polling.h"
#include "support/unit_fixture.h"

namespace emulon {
namespace {

using testing::eventually;

class UnitClockTest : public testing::UnitFixtureOnFakeTick {};

TEST_F(UnitClockTest, RunsRateTimesAsFastFromWhenItWasSetAndWrapsAsTheTickDoes) {
    struct Case {
        uint32_t start;
        double rate;
        uint32_t realMs;
        uint32_t unitMs;
    };
    const Case cases[] = {
        {100000, 1.0, 1234, 1234},       {100000, 100.0, 15, 1500},  {100000, 1000.0, 7, 7000},
        {100000, 0.1, 99, 9},            {100000, 0.01, 250, 2},     {0xFFFFFFF0u, 1000.0, 32, 32000},
        {0xFFFFFFF0u, 0.5, 0x20, 0x10},
    };
    for (const Case& c : cases) {
        tick.set(c.start);
        UnitClock clock;
        clock.setRate(c.rate);
        EXPECT_EQ(clock.now(), c.start);
        tick.advance(c.realMs);
        EXPECT_EQ(clock.now() - c.start, c.unitMs) << "rate " << c.rate;
    }
}

TEST_F(UnitClockTest, ABlockCaptureIsReadyWhenItsDurationHasPassedInTheUnitsTime) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    unit(handle).clock().setRate(10.0);
    int32_t captureTime = 0;
    // About 20 ms of samples 4.096 us apart, plus the 7 ms margin: 27 ms of the unit's, 2.7 real.
    ASSERT_EQ(EmulonRunBlock(handle, 4877, 12, 1, &captureTime), 1);
    ASSERT_EQ(captureTime / 1000000, 19);
    tick.advance(2);
    EXPECT_EQ(EmulonReady(handle), 0);
    tick.advance(1);
    EXPECT_TRUE(eventually([&] { return EmulonReady(handle) == 1; }));
}

TEST_F(UnitClockTest, TheAutoTriggerWaitRunsInTheUnitsTime) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 0.1f, 0.0f, EMULON_WAVE_SINE), 1);
    ASSERT_EQ(EmulonSetTrigger(handle, 0, 16384, EMULON_RISING, 0, 1000), 1);  // 0.5 V: never reached
    unit(handle).clock().setRate(100.0);
    ASSERT_EQ(EmulonRunBlock(handle, 1000, 10, 1, nullptr), 1);
    ASSERT_TRUE(eventually([&] { return !unit(handle).signalSource(0)->armed(); }));
    // 7 ms and a little of capture, then 1000 ms of waiting: 10.1 real ms.
    tick.advance(10);
    EXPECT_EQ(EmulonReady(handle), 0);
    tick.advance(1);
    EXPECT_EQ(EmulonReady(handle), 1);
}

TEST_F(UnitClockTest, AStreamGathersTheSamplesOfTheUnitsTimeWithItsTimes) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    unit(handle).clock().setRate(100.0);
    ASSERT_EQ(EmulonRunStreaming(handle, 1, 0, 0), 1);
    tick.advance(5);
    std::vector<int32_t> times(1000);
    std::vector<int16_t> values(1000);
    ASSERT_EQ(EmulonGetTimesAndValues(handle, times.data(), values.data(), nullptr, nullptr, nullptr, nullptr,
                                      EMULON_TIME_MS, 1000),
              500);
    for (int32_t i = 0; i < 500; ++i) ASSERT_EQ(times[static_cast<size_t>(i)], i);
}

}  // namespace
}  // namespace emulon
