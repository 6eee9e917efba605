/*
 * Text and limit queries are checked for what they return and for what they leave in the caller's
 * buffer. A text query returns the smaller of the text's length and the buffer's length, so a
 * shortened text counts its terminator and a whole one does not.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Emulon.h"
#include "catalogue/device_catalogue.h"
#include "support/project_version.h"
#include "support/unit_fixture.h"

namespace emulon {
namespace {

using UnitInfoTest = testing::UnitFixture;

TEST_F(UnitInfoTest, DriverVersionNeedsNoUnit) {
    for (int16_t handle : {0, 1, -1, EMULON_MAX_UNITS + 1}) {
        char text[80];
        EXPECT_EQ(EmulonGetUnitInfo(handle, text, sizeof text, EMULON_INFO_DRIVER_VERSION),
                  testing::kDriverVersionLength);
        EXPECT_STREQ(text, testing::kDriverVersion);
    }
}

// "ZT3D" fits and counts 4, without the terminator. With 3 bytes, "ZT" and its terminator fill the
// buffer and the result is 3. A closed handle gives 0 and leaves the buffer alone.
TEST_F(UnitInfoTest, ModelNameCountsWhatFits) {
    const int16_t zt3d = EmulonOpenUnit(9);
    const int16_t zt9b = EmulonOpenUnit(0);
    char text[80];
    EXPECT_EQ(EmulonGetUnitInfo(zt3d, text, sizeof text, EMULON_INFO_MODEL_NAME), 4);
    EXPECT_STREQ(text, "ZT3D");
    EXPECT_EQ(EmulonGetUnitInfo(zt9b, text, 3, EMULON_INFO_MODEL_NAME), 3);
    EXPECT_STREQ(text, "ZT");
    EmulonCloseUnit(zt3d);
    std::strcpy(text, "kept");
    EXPECT_EQ(EmulonGetUnitInfo(zt3d, text, sizeof text, EMULON_INFO_MODEL_NAME), 0);
    EXPECT_STREQ(text, "kept");
}

// An unknown code needs no unit, but it does write a terminator, unlike a model name asked of a
// closed handle.
TEST_F(UnitInfoTest, OtherCodesGiveTheEmptyText) {
    for (int16_t info : {2, -1, 32767}) {
        char text[8] = "xxxxxxx";
        EXPECT_EQ(EmulonGetUnitInfo(0, text, sizeof text, info), 0);
        EXPECT_STREQ(text, "");
    }
}

TEST_F(UnitInfoTest, NullOrTinyBuffersAreNeverOverrun) {
    const int16_t handle = EmulonOpenUnit(0);
    EXPECT_EQ(EmulonGetUnitInfo(handle, nullptr, 80, EMULON_INFO_MODEL_NAME), 0);
    EXPECT_EQ(EmulonGetUnitInfo(handle, nullptr, 80, EMULON_INFO_DRIVER_VERSION), 0);
    // With no room even for a terminator nothing is written. A length of 1 holds the terminator
    // alone and returns 1.
    for (int16_t length : {0, -1, -32768}) {
        char text[4] = "xxx";
        EXPECT_EQ(EmulonGetUnitInfo(handle, text, length, EMULON_INFO_DRIVER_VERSION), 0) << length;
        EXPECT_STREQ(text, "xxx");
    }
    char text[4] = "xxx";
    EXPECT_EQ(EmulonGetUnitInfo(handle, text, 1, EMULON_INFO_DRIVER_VERSION), 1);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(text[1], 'x');
}

TEST_F(UnitInfoTest, CountLimitsAndOversampling) {
    for (int16_t index = 0; index < kCatalogueSize; ++index) {
        const int16_t handle = EmulonOpenUnit(index);
        int32_t minAdc = 0, maxAdc = 0, maxOversample = 0;
        // Null outputs are accepted and the call still succeeds, so callers can ask for just the
        // values they want.
        EXPECT_EQ(EmulonGetMinMaxADC(handle, nullptr, nullptr), 1);
        EXPECT_EQ(EmulonGetMinMaxADC(handle, &minAdc, &maxAdc), 1);
        EXPECT_EQ(minAdc, -32768);
        EXPECT_EQ(maxAdc, 32767);
        EXPECT_EQ(EmulonGetMaxOversample(handle, nullptr), 1);
        EXPECT_EQ(EmulonGetMaxOversample(handle, &maxOversample), 1);
        EXPECT_EQ(maxOversample, index <= 5 ? 16 : 256) << index;
        EmulonCloseUnit(handle);
    }
}

}  // namespace
}  // namespace emulon
