/*
 * Checks the built-in model catalogue against a second, hand-written table, and the exported name
 * lookup against the same table. kExpectedModels is indexed by catalogue position, so row i must
 * describe the model that catalogue.at(i) returns and that index i selects in
 * EmulonGetEmulatedDevices. Adding, removing or reordering a model therefore means editing this
 * table in step. The name tests fill their buffers with 'x' first, which tells written bytes from
 * untouched ones afterwards.
 */
#include "catalogue/device_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "Emulon.h"

namespace emulon {
namespace {

struct ModelRow {
    const char* name;
    int32_t channelCount;
    int32_t rangeMask;
    int32_t maskedPositions;  // leading positions of rangeMask that carry the mask
    int32_t maxSampleRate;
    int32_t timebaseCount;
    int32_t adcBits;
    int32_t bufferSamples;
    bool sharedMemory;
    bool hasExtTrigger;
    int16_t maxEtsCycles;
    int16_t hysteresis;
    int32_t maxOversample;
    bool interpolateTrigger;
    // The default keeps the rows short; ZT3D is the one row that spells the flag out as true.
    bool refusesChannelBAtTimebase0 = false;
};

// The models as their data sheets give them, written out independently of the built-in table.
const ModelRow kExpectedModels[] = {
    {"ZT9B", 2, 0x7F8, 4, 1000000000, 20, 8, 4194304, true, true, 20, 21, 16, true},
    {"ZT9A", 2, 0x7F8, 4, 1000000000, 20, 8, 1048576, true, true, 20, 21, 16, true},
    {"ZT7QA", 4, 0x1FFC, 4, 80000000, 20, 12, 1048576, true, false, 20, 21, 16, true},
    {"ZT7QB", 4, 0x1FFC, 4, 80000000, 20, 12, 1048576, true, false, 20, 21, 16, true},
    {"ZT7DA", 2, 0x1FFC, 4, 80000000, 20, 12, 1048576, true, false, 20, 21, 16, true},
    {"ZT7DB", 2, 0x1FFC, 4, 80000000, 20, 12, 1048576, true, false, 20, 21, 16, true},
    {"ZT3A", 2, 0x7FC, 2, 20000000, 17, 8, 32768, true, false, 0, 21, 256, true},
    {"ZT3B", 2, 0x7FC, 2, 40000000, 23, 8, 7680, true, false, 50, 6, 256, false},
    {"ZT3C", 2, 0x7FC, 2, 100000000, 23, 8, 7680, true, false, 40, 6, 256, false},
    {"ZT3D", 2, 0x7FC, 2, 200000000, 23, 8, 15872, true, false, 40, 6, 256, false, true},
    {"ZT1B", 1, 0x7F8, 1, 100000000, 18, 8, 24476, false, false, 50, 6, 256, false},
    {"ZT1A", 1, 0x7F8, 1, 50000000, 17, 8, 8092, false, false, 25, 6, 256, false},
};

TEST(DeviceCatalogue, HoldsEveryModelInOrder) {
    const DeviceCatalogue& catalogue = DeviceCatalogue::instance();
    // Has to be fatal: the loop runs to the catalogue's size and would read past kExpectedModels
    // if the catalogue were longer.
    ASSERT_EQ(catalogue.size(), static_cast<int32_t>(std::size(kExpectedModels)));
    for (int32_t i = 0; i < catalogue.size(); ++i) {
        const ModelRow& expected = kExpectedModels[i];
        const DeviceDescriptor& model = catalogue.at(i);
        SCOPED_TRACE(expected.name);
        EXPECT_STREQ(model.name, expected.name);
        EXPECT_EQ(model.channelCount, expected.channelCount);
        for (int32_t position = 0; position < kRangeMaskPositions; ++position) {
            // Positions from maskedPositions onwards must be zero. For ZT3A, with two, positions 0
            // and 1 hold 0x7FC and the rest hold 0.
            const int32_t mask = position < expected.maskedPositions ? expected.rangeMask : 0;
            EXPECT_EQ(model.rangeMask[position], mask) << "position " << position;
        }
        EXPECT_EQ(model.maxSampleRate, expected.maxSampleRate);
        EXPECT_EQ(model.timebaseCount, expected.timebaseCount);
        EXPECT_EQ(model.apiBits, 16);
        EXPECT_EQ(model.adcBits, expected.adcBits);
        EXPECT_EQ(model.bufferSamples, expected.bufferSamples);
        EXPECT_EQ(model.sharedMemory != 0, expected.sharedMemory);
        EXPECT_EQ(model.hasExtTrigger != 0, expected.hasExtTrigger);
        EXPECT_EQ(model.maxEtsCycles, expected.maxEtsCycles);
        EXPECT_EQ(model.hysteresis, expected.hysteresis);
        EXPECT_EQ(model.maxOversample, expected.maxOversample);
        EXPECT_EQ(model.interpolateTrigger != 0, expected.interpolateTrigger);
        EXPECT_EQ(model.refusesChannelBAtTimebase0 != 0, expected.refusesChannelBAtTimebase0);
    }
}

TEST(EmulatedDevices, ListsEveryNameThenFails) {
    char name[80];
    const int16_t modelCount = static_cast<int16_t>(DeviceCatalogue::instance().size());
    for (int16_t index = 0; index < modelCount; ++index) {
        std::memset(name, 'x', sizeof name);
        ASSERT_EQ(EmulonGetEmulatedDevices(name, sizeof name, index), 1);
        EXPECT_STREQ(name, kExpectedModels[index].name);
    }
    // The first index past the last model, 12 for the present table, is refused like the negative
    // ones, and the buffer keeps its first byte.
    for (int16_t index : {modelCount, int16_t{-1}, int16_t{-32768}}) {
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(EmulonGetEmulatedDevices(name, sizeof name, index), 0);
        EXPECT_EQ(name[0], 'x') << "index " << index;
    }
    // A null buffer with a valid index still reports success, so the result tells whether the
    // model exists, not whether a name was written.
    EXPECT_EQ(EmulonGetEmulatedDevices(nullptr, 80, 0), 1);
}

TEST(EmulatedDevices, CutsNamesToTheBufferAndNeverWritesPastIt) {
    struct Case {
        int32_t length;
        const char* written;  // nullptr: nothing written
    };
    // Index 2 is ZT7QA, five characters plus the terminator, so length 6 holds it whole. Length 3
    // leaves room for two characters, length 1 for the terminator alone. Zero and negative lengths
    // write nothing yet still return 1.
    const Case cases[] = {{3, "ZT"}, {1, ""}, {0, nullptr}, {-5, nullptr}, {6, "ZT7QA"}};
    for (const Case& c : cases) {
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(EmulonGetEmulatedDevices(buffer, c.length, 2), 1);
        if (c.written == nullptr) {
            EXPECT_EQ(buffer[0], 'x') << c.length;
        } else {
            EXPECT_STREQ(buffer, c.written);
        }
        // First byte that must still be 'x'. After "ZT" it is 3, so bytes 3 to 7 are checked; with
        // nothing written the whole buffer is.
        const size_t end = c.written == nullptr ? 0 : std::strlen(c.written) + 1;
        for (size_t i = end; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'x') << "length " << c.length;
    }
}

}  // namespace
}  // namespace emulon
