/*
 * Checks when a block capture turns ready and what failing calls, stops and closes leave behind. A
 * test opens a unit, enables channel 0 and starts a block with EmulonRunBlock, then asks
 * EmulonReady. Two kinds of progress meet here: the fake tick moves just when a test sets or
 * advances it, while a signal source searches for its trigger on a worker of its own. The tick is
 * therefore stepped by hand to exact values, and the source is polled with eventually().
 */
#include "support/polling.h"
#include "support/unit_fixture.h"
#include "support/unit_snapshot.h"

namespace emulon {
namespace {

using testing::eventually;

class BlockCaptureTest : public testing::UnitFixtureOnFakeTick {};

TEST_F(BlockCaptureTest, CaptureTimeAndReadyTickFollowTheDuration) {
    const int16_t handle = open(10);  // ZT1B: 10 ns at timebase 0
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    struct Case {
        int16_t oversample;
        int32_t captureTime;
        uint32_t wait;
    };
    // The time is 1000 samples of 10.5 ns for oversample 1 and of 41 ns for oversample 2, yet the
    // wait stays at 7 ticks. Oversample 0 gives a time of 0; as captureTime starts at -1, that 0
    // must have been written.
    for (const Case c : {Case{1, 10500, 7}, Case{0, 0, 7}, Case{2, 41000, 7}}) {
        int32_t captureTime = -1;
        ASSERT_EQ(EmulonRunBlock(handle, 1000, 0, c.oversample, &captureTime), 1);
        EXPECT_EQ(captureTime, c.captureTime);
        EXPECT_EQ(unit(handle).blockCapture().readyTick, tick.now() + c.wait);
        EXPECT_EQ(unit(handle).blockCapture().oversample, c.oversample);
    }
    // The capture time is optional: a null pointer does not make the call fail.
    EXPECT_EQ(EmulonRunBlock(handle, 1000, 0, 1, nullptr), 1);
}

TEST_F(BlockCaptureTest, FailingTimebaseChecksChangeNothingButStreaming) {
    const int16_t handle = open(10);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    ASSERT_EQ(EmulonRunBlock(handle, 1000, 3, 1, nullptr), 1);
    ASSERT_EQ(EmulonRunStreaming(handle, 1, 0, 0), 1);
    // Taken while streaming is active and after a good block at timebase 3, so the comparison also
    // shows whether the failed call touched that block's settings.
    testing::UnitSnapshot expected(unit(handle));
    int32_t captureTime = 99;
    EXPECT_EQ(EmulonRunBlock(handle, 1000, 18, 1, &captureTime), 0);  // timebase out of range
    EXPECT_EQ(captureTime, 99);
    // The one difference allowed: streaming is ended even though the new block is then refused.
    expected.stream.active = false;
    testing::expectUnchanged(unit(handle), expected);
}

TEST_F(BlockCaptureTest, NoTriggerIsReadyFromTheReadyTickOn) {
    const int16_t handle = open(10);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    ASSERT_EQ(EmulonRunBlock(handle, 1000, 0, 1, nullptr), 1);
    // One tick short of the 7 that a block of 1000 samples at 10 ns waits.
    tick.advance(6);
    EXPECT_EQ(EmulonReady(handle), 0);
    tick.advance(1);
    // Ready once channel 0's source has recorded the block's start.
    EXPECT_TRUE(eventually([&] { return EmulonReady(handle) == 1; }));
    EXPECT_TRUE(unit(handle).signalSource(0)->triggered());
    // Stopping clears readyTick, but a block whose source has triggered keeps reporting ready.
    EXPECT_EQ(EmulonStop(handle), 1);
    EXPECT_EQ(unit(handle).blockCapture().readyTick, 0u);
    EXPECT_EQ(EmulonReady(handle), 1);
}

TEST_F(BlockCaptureTest, TriggeredCaptureWaitsForTheReadyTickAndTheTrigger) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 0.8f, 0.0f, EMULON_WAVE_SINE), 1);
    ASSERT_EQ(EmulonSetTrigger(handle, 0, 0, EMULON_RISING, 0, 0), 1);
    ASSERT_EQ(EmulonRunBlock(handle, 1000, 10, 1, nullptr), 1);
    // The trigger must be found before the tick moves; otherwise the 0 below could come from the
    // search and not from the ready tick.
    ASSERT_TRUE(eventually([&] { return unit(handle).signalSource(0)->triggered(); }));
    EXPECT_EQ(EmulonReady(handle), 0);  // found, but the block is not complete yet
    tick.advance(8);
    EXPECT_EQ(EmulonReady(handle), 1);
    // Asking does not use up the readiness: a second call gives the same answer.
    EXPECT_EQ(EmulonReady(handle), 1);
}

TEST_F(BlockCaptureTest, AutoTriggerEndsTheWaitAndStopsTheUnit) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 0.1f, 0.0f, EMULON_WAVE_SINE), 1);
    ASSERT_EQ(EmulonSetTrigger(handle, 0, 16384, EMULON_RISING, 0, 100), 1);  // 0.5 V: never reached
    ASSERT_EQ(EmulonRunBlock(handle, 1000, 10, 1, nullptr), 1);
    const uint32_t readyTick = unit(handle).blockCapture().readyTick;
    // Lets the search end without a find first, so that the answers below depend on the tick
    // alone.
    ASSERT_TRUE(eventually([&] { return !unit(handle).signalSource(0)->armed(); }));
    tick.set(readyTick + 100);
    EXPECT_EQ(EmulonReady(handle), 0);
    // The auto-trigger time of 100 must be exceeded, not just reached: readyTick + 100 still gives
    // 0, and one tick more gives 1.
    tick.set(readyTick + 101);
    EXPECT_EQ(EmulonReady(handle), 1);
    // A readyTick of 0 is the mark of a stopped unit, as after EmulonStop; readiness must outlast
    // it however far the tick moves.
    EXPECT_EQ(unit(handle).blockCapture().readyTick, 0u);
    tick.advance(5000);
    EXPECT_EQ(EmulonReady(handle), 1);
}

TEST_F(BlockCaptureTest, ACaptureArmedBeforeItsSignalIsSwitchedOnTriggersOnceItIs) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    ASSERT_EQ(EmulonSetTrigger(handle, 0, 8192, EMULON_RISING, 0, 0), 1);  // 0.25 V, no auto-trigger
    ASSERT_EQ(EmulonRunBlock(handle, 1000, 10, 1, nullptr), 1);
    const SignalGenerator& source = *unit(handle).signalSource(0);
    ASSERT_TRUE(eventually([&] { return !source.armed(); }));  // noise alone never reaches 0.25 V
    tick.advance(10);
    EXPECT_EQ(EmulonReady(handle), 0);
    // No second EmulonRunBlock follows: the waiting capture itself has to notice the new signal,
    // although its first search has already ended.
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 0.8f, 0.0f, EMULON_WAVE_SINE), 1);
    EXPECT_TRUE(eventually([&] { return EmulonReady(handle) == 1; }));
}

TEST_F(BlockCaptureTest, EtsMultipliesTheWait) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    ASSERT_NE(EmulonSetEts(handle, EMULON_ETS_FAST, 0, 10), 0);
    int32_t captureTime = 0;
    // 4096 ns / 10 cycles: (409.6 + 0.5) ns x 4877 samples is just over 2 ms.
    ASSERT_EQ(EmulonRunBlock(handle, 4877, 12, 1, &captureTime), 1);
    // 410.1 ns x 4877 is 2,000,058 ns, which divides to 2; one sample fewer would give 1,999,648
    // ns and so 1.
    EXPECT_EQ(captureTime / 1000000, 2);
    // 90 is 10 cycles times 9, the 2 ms of capture plus the 7 ticks that very short blocks wait.
    EXPECT_EQ(unit(handle).blockCapture().readyTick, tick.now() + 90);
}

TEST_F(BlockCaptureTest, ReadinessSurvivesTheTickCountersWrap) {
    const int16_t handle = open(10);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    tick.set(0xFFFFFFFCu);
    ASSERT_EQ(EmulonRunBlock(handle, 1000, 0, 1, nullptr), 1);
    // 0xFFFFFFFC + 7 wraps past zero to 3.
    EXPECT_EQ(unit(handle).blockCapture().readyTick, 3u);
    // Compared as plain numbers, 0xFFFFFFFE would already lie past 3 and the block would look
    // ready 5 ticks early.
    tick.set(0xFFFFFFFEu);
    EXPECT_EQ(EmulonReady(handle), 0);
    tick.set(3);
    EXPECT_TRUE(eventually([&] { return EmulonReady(handle) == 1; }));
}

TEST_F(BlockCaptureTest, StopDisarmsTheTriggerSource) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    // At 1e-9 Hz the sine hardly moves, and its 0.1 V stays below the 0.5 V level, so no find can
    // end the search before the stop does.
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 1e-9f, 0.1f, 0.0f, EMULON_WAVE_SINE), 1);
    ASSERT_EQ(EmulonSetTrigger(handle, 0, 16384, EMULON_RISING, 0, 0), 1);
    ASSERT_EQ(EmulonRunBlock(handle, 1000, 0, 1, nullptr), 1);
    EXPECT_EQ(EmulonStop(handle), 1);
    // Checked without polling: the source must be disarmed by the time EmulonStop returns.
    EXPECT_FALSE(unit(handle).signalSource(0)->armed());
    EXPECT_EQ(EmulonReady(handle), 0);  // stopped, no trigger found, no auto-trigger
}

TEST_F(BlockCaptureTest, ExternalTriggerArmsTheExternalSource) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    // The external input is read on a 20 V scale: its hysteresis is 3.3 V.
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 2, 1000.0f, 5.0f, 0.0f, EMULON_WAVE_SINE), 1);
    ASSERT_EQ(EmulonSetTrigger(handle, EMULON_TRIGGER_EXTERNAL, 0, EMULON_FALLING, 0, 0), 1);
    ASSERT_EQ(EmulonRunBlock(handle, 1000, 10, 1, nullptr), 1);
    // Index 2 is the external input, the one EmulonSetSiggen was given above. Channel 0 is enabled
    // but is not the trigger source, so it gets no worker.
    EXPECT_TRUE(unit(handle).signalSource(2)->hasWorker());
    EXPECT_FALSE(unit(handle).signalSource(0)->hasWorker());
    tick.advance(10);
    EXPECT_TRUE(eventually([&] { return EmulonReady(handle) == 1; }));
}

TEST_F(BlockCaptureTest, ClosingAUnitWithArmedSourcesEndsTheirWorkers) {
    const int16_t handle = open(0);
    ASSERT_EQ(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_1V), 1);
    ASSERT_EQ(EmulonSetSiggen(handle, 1, 0, 1e-9f, 0.1f, 0.0f, EMULON_WAVE_SINE), 1);
    ASSERT_EQ(EmulonSetTrigger(handle, 0, 16384, EMULON_RISING, 0, 0), 1);
    ASSERT_EQ(EmulonRunBlock(handle, 1000, 0, 1, nullptr), 1);
    // Closed without EmulonStop and with a trigger that cannot be found, so the close itself has
    // to end the search; a worker left waiting for its trigger would show up here as a hang.
    EXPECT_EQ(EmulonCloseUnit(handle), 1);
}

}  // namespace
}  // namespace emulon
