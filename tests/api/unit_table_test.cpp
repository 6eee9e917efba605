/*
 * Units are opened and closed through the exported functions, and the table is then searched to
 * see which handles name a unit. Handles run from 1 to EMULON_MAX_UNITS, 0 means failure, and a
 * new unit takes the lowest free one. Because of that, the handle of the next open also shows
 * whether a failed open used up a slot. The tests rely on the table being empty when they start.
 */
#include "api/unit_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "Emulon.h"
#include "catalogue/device_catalogue.h"
#include "instrument/emulon_object.h"
#include "support/allocation_failure.h"
#include "support/unit_fixture.h"

namespace emulon {
namespace {

using UnitTableTest = testing::UnitFixture;

TEST_F(UnitTableTest, OpensUnitsUpToTheLimitInHandleOrderThenRefuses) {
    for (int16_t expected = 1; expected <= EMULON_MAX_UNITS; ++expected) {
        // The remainder keeps the index within the catalogue even if the table has more slots than
        // there are models.
        EXPECT_EQ(EmulonOpenUnit(static_cast<int16_t>(expected % kCatalogueSize)), expected);
        EXPECT_NE(unitTable().find(expected), nullptr);
    }
    EXPECT_EQ(EmulonOpenUnit(0), 0);
}

TEST_F(UnitTableTest, ReusesTheLowestFreeHandle) {
    for (int i = 0; i < 5; ++i) EmulonOpenUnit(0);
    EXPECT_EQ(EmulonCloseUnit(3), 1);
    // Handles 1 to 5 were taken and 3 was freed, so the next open fills that gap and the one after
    // it goes on with 6.
    EXPECT_EQ(EmulonOpenUnit(4), 3);
    EXPECT_EQ(EmulonOpenUnit(4), 6);
}

TEST_F(UnitTableTest, RefusesIndicesOutsideTheCatalogue) {
    for (int32_t index : {-1, kCatalogueSize, -32768, 32767}) {
        EXPECT_EQ(EmulonOpenUnit(static_cast<int16_t>(index)), 0) << index;
    }
    // The last index is still valid. Getting handle 1 shows that none of the refused opens above
    // kept a slot.
    const int16_t last = EmulonOpenUnit(kCatalogueSize - 1);
    ASSERT_EQ(last, 1);
    ASSERT_NE(unitTable().find(last), nullptr);
    EXPECT_STREQ(unitTable().find(last)->descriptor().name, "ZT1A");
}

TEST_F(UnitTableTest, ClosesOnce) {
    const int16_t handle = EmulonOpenUnit(0);
    ASSERT_NE(unitTable().find(handle), nullptr);
    EXPECT_EQ(EmulonCloseUnit(handle), 1);
    EXPECT_EQ(unitTable().find(handle), nullptr);
    EXPECT_EQ(EmulonCloseUnit(handle), 0);
}

TEST_F(UnitTableTest, FindsNothingOutsideTheTableOrInAFreeSlot) {
    EmulonOpenUnit(0);
    ASSERT_NE(unitTable().find(1), nullptr);
    // Handle 2 lies inside the table but was never opened; the others fall outside its range.
    for (int16_t handle : {0, -1, EMULON_MAX_UNITS + 1, 32767, -32768, 2})
        EXPECT_EQ(unitTable().find(handle), nullptr) << handle;
}

TEST_F(UnitTableTest, OpenWithMemoryExhaustedChangesNothing) {
    ASSERT_EQ(EmulonOpenUnit(0), 1);
    {
        // Allocations fail while this object lives, so the open returns 0. Handle 2 then names
        // nothing, and the next open receives it, so no half-made unit holds the slot.
        testing::AllocationFailure failure;
        EXPECT_EQ(EmulonOpenUnit(0), 0);
    }
    EXPECT_EQ(unitTable().find(2), nullptr);
    EXPECT_EQ(EmulonOpenUnit(1), 2);
}

TEST_F(UnitTableTest, EveryFunctionRefusesHandlesThatNameNoUnit) {
    EmulonCloseUnit(EmulonOpenUnit(0));  // handle 1 is now closed
    // Every output starts with a known value. The calls share these few variables, so the checks
    // after the loop show whether a refused call wrote to them.
    int32_t value = 7;
    float interval = 7.0f;
    int16_t units = 7;
    int16_t samples[4] = {7, 7, 7, 7};
    int32_t times[4] = {7, 7, 7, 7};
    char text[8] = "xxxxxxx";
    // Handle 1 is the case that a range check alone would let through: it is in range, but its
    // unit is closed.
    for (int16_t handle : {0, -1, EMULON_MAX_UNITS + 1, 32767, -32768, 1}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(EmulonCloseUnit(handle), 0);
        EXPECT_EQ(EmulonGetMaxOversample(handle, &value), 0);
        EXPECT_EQ(EmulonGetMinMaxADC(handle, &value, &value), 0);
        EXPECT_EQ(EmulonGetTimebase(handle, 0, 100, &interval, &units, 1, &value), 0);
        EXPECT_EQ(EmulonGetTimebaseStateless(handle, 1, 0, 0, 0, 100, &interval, &units, 1, &value), 0);
        EXPECT_EQ(EmulonGetTimesAndValues(handle, times, samples, samples, samples, samples, &units, 2, 4), 0);
        EXPECT_EQ(EmulonGetUnitInfo(handle, text, sizeof text, EMULON_INFO_MODEL_NAME), 0);
        EXPECT_EQ(EmulonGetValues(handle, samples, samples, samples, samples, &units, 4), 0);
        EXPECT_EQ(EmulonReady(handle), 0);
        EXPECT_EQ(EmulonRunBlock(handle, 100, 0, 1, &value), 0);
        EXPECT_EQ(EmulonRunStreaming(handle, 1, 0, 0), 0);
        EXPECT_EQ(EmulonSetChannel(handle, 0, 1, 1, 6), 0);
        EXPECT_EQ(EmulonSetEts(handle, 1, 0, 10), 0);
        EXPECT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 1.0f, 0.0f, 0), 0);
        EXPECT_EQ(EmulonSetTrigger(handle, 5, 0, 0, 0, 0), 0);
        EXPECT_EQ(EmulonStop(handle), 0);
    }
    EXPECT_EQ(value, 7);
    EXPECT_EQ(interval, 7.0f);
    EXPECT_EQ(units, 7);
    EXPECT_EQ(samples[0], 7);
    EXPECT_EQ(times[0], 7);
    EXPECT_STREQ(text, "xxxxxxx");
}

}  // namespace
}  // namespace emulon
