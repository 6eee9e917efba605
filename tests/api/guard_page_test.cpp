// Every exported function that writes into caller buffers, with each buffer
// ending right before an inaccessible page: a write past what the call may
// write crashes the test instead of passing unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Emulon.h"
#include "catalogue/device_catalogue.h"
#include "support/guarded_memory.h"
#include "support/unit_fixture.h"

namespace emulon::testing {
namespace {

// A model and how many of its channels are enabled; reads of a block or a stream.
struct ReadCase {
    const char* model;
    int16_t enabledChannels;
    bool streaming;
};

std::string caseName(const ::testing::TestParamInfo<ReadCase>& info) {
    return std::string(info.param.model) + "_" + std::to_string(info.param.enabledChannels) +
           (info.param.streaming ? "ChannelsStreaming" : "ChannelsBlock");
}

constexpr char kFourChannelModel[] = "ZT7QA";  // memory shared between the channels
constexpr char kOneChannelModel[] = "ZT1B";    // memory of its own

class GuardedReads : public UnitFixtureOnFakeTick, public ::testing::WithParamInterface<ReadCase> {
protected:
    const DeviceDescriptor& model() const {
        return DeviceCatalogue::instance().at(static_cast<int16_t>(catalogueIndexOf(GetParam().model)));
    }

    // Values per channel that one read may deliver: a block shares the memory
    // between the enabled channels, a stream between all of the model's.
    int32_t capacity() const {
        if (!model().sharedMemory) return model().bufferSamples;
        const int32_t sharing = GetParam().streaming ? model().channelCount : GetParam().enabledChannels;
        return model().bufferSamples / sharing;
    }

    int16_t openAndStart() {
        const int16_t handle = open(static_cast<int16_t>(catalogueIndexOf(GetParam().model)));
        for (int16_t channel = 0; channel < model().channelCount; ++channel) {
            const int16_t enabled = channel < GetParam().enabledChannels ? 1 : 0;
            EXPECT_EQ(EmulonSetChannel(handle, channel, enabled, 1, EMULON_RANGE_5V), 1);
            EXPECT_EQ(EmulonSetSiggen(handle, 1, channel, 1000.0f, 4.0f, 0.0f, EMULON_WAVE_SINE), 1);
        }
        if (GetParam().streaming) {
            EXPECT_EQ(EmulonRunStreaming(handle, 1, 0, 0), 1);
        } else {
            EXPECT_EQ(EmulonSetTrigger(handle, EMULON_TRIGGER_NONE, 0, EMULON_RISING, 0, 0), 1);
            EXPECT_EQ(EmulonRunBlock(handle, 1000, 10, 1, nullptr), 1);
        }
        return handle;
    }

    // A stream delivers the intervals since the previous read: make more
    // than any read may take pass before each read.
    void letTimePass() {
        if (GetParam().streaming) tick.advance(static_cast<uint32_t>(capacity()) + 10u);
    }
};

// Buffers for one read: each enabled channel's holds exactly what the read
// may write, every other buffer nothing at all.
struct ReadBuffers {
    ReadBuffers(int32_t legal, int16_t enabledChannels) : times(static_cast<size_t>(legal)), overflow(1) {
        for (int16_t channel = 0; channel < 4; ++channel) {
            channels.push_back(std::make_unique<GuardedArray<int16_t>>(channel < enabledChannels ? legal : 0));
        }
    }
    int16_t* channel(int index) { return channels[static_cast<size_t>(index)]->data(); }

    GuardedArray<int32_t> times;
    GuardedArray<int16_t> overflow;
    std::vector<std::unique_ptr<GuardedArray<int16_t>>> channels;
};

TEST_P(GuardedReads, WriteNoMoreThanTheValuesTheyReturn) {
    const int16_t handle = openAndStart();
    const int32_t capacity = this->capacity();
    for (const int32_t count : {1, capacity - 1, capacity, capacity + 1, INT32_MAX}) {
        SCOPED_TRACE("count " + std::to_string(count));
        const int32_t expected = std::min(count, capacity);
        {
            ReadBuffers buffers(expected, GetParam().enabledChannels);
            letTimePass();
            EXPECT_EQ(EmulonGetTimesAndValues(handle, buffers.times.data(), buffers.channel(0), buffers.channel(1),
                                              buffers.channel(2), buffers.channel(3), buffers.overflow.data(),
                                              EMULON_TIME_S, count),
                      expected);
        }
        {
            ReadBuffers buffers(expected, GetParam().enabledChannels);
            letTimePass();
            EXPECT_EQ(EmulonGetValues(handle, buffers.channel(0), buffers.channel(1), buffers.channel(2),
                                      buffers.channel(3), buffers.overflow.data(), count),
                      expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryChannelCount, GuardedReads,
                         ::testing::Values(ReadCase{kFourChannelModel, 1, false}, ReadCase{kFourChannelModel, 2, false},
                                           ReadCase{kFourChannelModel, 3, false}, ReadCase{kFourChannelModel, 4, false},
                                           ReadCase{kFourChannelModel, 1, true}, ReadCase{kFourChannelModel, 2, true},
                                           ReadCase{kFourChannelModel, 3, true}, ReadCase{kFourChannelModel, 4, true},
                                           ReadCase{kOneChannelModel, 1, false}, ReadCase{kOneChannelModel, 1, true}),
                         caseName);

constexpr int kLongestLength = 40;

// A text call given `length` bytes that end right before the guard page:
// it writes at most length - 1 characters and a terminator, none below 1.
template <typename TextCall>
void checkEveryLength(const std::string& full, TextCall call) {
    for (int length = 0; length <= kLongestLength; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        GuardedArray<char> text(static_cast<size_t>(length));
        call(text.data(), length);
        if (length == 0) continue;
        const size_t kept = std::min(full.size(), static_cast<size_t>(length - 1));
        EXPECT_EQ(std::string(text.data()), full.substr(0, kept));
    }
}

using GuardedTexts = UnitFixture;

TEST_F(GuardedTexts, UnitInfoAndModelNamesFitEveryLength) {
    const int16_t handle = open(0);
    for (const int16_t info : {EMULON_INFO_DRIVER_VERSION, EMULON_INFO_MODEL_NAME}) {
        SCOPED_TRACE("information " + std::to_string(info));
        char full[128] = {};
        ASSERT_GT(EmulonGetUnitInfo(handle, full, sizeof full, info), 0);
        checkEveryLength(full, [&](char* text, int length) {
            EmulonGetUnitInfo(handle, text, static_cast<int16_t>(length), info);
        });
    }
    for (int16_t index = 0; index < kCatalogueSize; ++index) {
        const char* name = DeviceCatalogue::instance().at(index).name;
        SCOPED_TRACE(name);
        checkEveryLength(name, [&](char* text, int length) {
            EXPECT_EQ(EmulonGetEmulatedDevices(text, length, index), 1);
        });
    }
}

}  // namespace
}  // namespace emulon::testing
