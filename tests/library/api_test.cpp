// The driver as an application meets it: the built library loaded by path,
// every function found by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "catalogue/device_catalogue.h"
#include "support/library_fixture.h"
#include "support/polling.h"
#include "support/project_version.h"

namespace emulon::testing {
namespace {

const char* const kModelNames[] = {"ZT9B", "ZT9A", "ZT7QA", "ZT7QB", "ZT7DA", "ZT7DB",
                                   "ZT3A", "ZT3B", "ZT3C",  "ZT3D",  "ZT1B",  "ZT1A"};
constexpr auto kModelCount = static_cast<int16_t>(emulon::kCatalogueSize);

using LibraryApi = LibraryFixture;

// A caller's text buffer with guard bytes on both sides of the part it hands over.
class GuardedText {
public:
    static constexpr size_t kGuard = 8;
    static constexpr char kFill = '#';

    explicit GuardedText(int length) : length_(length) { bytes_.fill(kFill); }
    char* text() { return bytes_.data() + kGuard; }
    // Bytes the callee may write: the part handed over, none when its length is below 1.
    size_t writable() const { return length_ > 0 ? static_cast<size_t>(length_) : 0; }
    // True when nothing outside the part handed over has changed.
    bool guardsIntact() const {
        for (size_t i = 0; i < bytes_.size(); ++i) {
            const bool inside = i >= kGuard && i < kGuard + writable();
            if (!inside && bytes_[i] != kFill) return false;
        }
        return true;
    }
    bool untouched() const {
        return std::all_of(bytes_.begin(), bytes_.end(), [](char byte) { return byte == kFill; });
    }
    // The terminated text in the part handed over, or "<unterminated>".
    std::string written() const {
        const char* begin = bytes_.data() + kGuard;
        const void* end = std::memchr(begin, '\0', writable());
        return end != nullptr ? std::string(begin, static_cast<const char*>(end)) : "<unterminated>";
    }

private:
    int length_;
    std::array<char, 2 * kGuard + 80> bytes_;
};

TEST_F(LibraryApi, ListsEveryModelThenRefusesEveryOtherIndex) {
    for (int16_t index = 0; index < kModelCount; ++index) {
        char name[80] = {};
        EXPECT_EQ(api().getEmulatedDevices(name, sizeof name, index), 1) << index;
        EXPECT_STREQ(name, kModelNames[index]);
    }
    for (int16_t index : {kModelCount, int16_t{-1}, int16_t{-32768}}) {
        GuardedText name(80);
        EXPECT_EQ(api().getEmulatedDevices(name.text(), 80, index), 0) << index;
        EXPECT_TRUE(name.untouched()) << index;
    }
    EXPECT_EQ(api().getEmulatedDevices(nullptr, 80, 0), 1);
}

// Every text a function copies out, cut by the caller's buffer length.
TEST_F(LibraryApi, TextsAreCutToTheBufferAndNeverOverrunIt) {
    const int16_t unit = api().openUnit(0);  // "ZT9B"
    ASSERT_EQ(unit, 1);
    struct TextSource {
        const char* what;
        const char* text;
        bool resultIsCount;  // else the result is the status 1
        int16_t (*copy)(const LibraryFunctions&, int16_t unit, char* out, int length);
    };
    const TextSource sources[] = {
        {"model list", "ZT9B", false,
         [](const LibraryFunctions& api, int16_t, char* out, int length) {
             return api.getEmulatedDevices(out, length, 0);
         }},
        {"model name", "ZT9B", true,
         [](const LibraryFunctions& api, int16_t unit, char* out, int length) {
             return api.getUnitInfo(unit, out, static_cast<int16_t>(length), EMULON_INFO_MODEL_NAME);
         }},
        {"driver version", kDriverVersion, true,
         [](const LibraryFunctions& api, int16_t unit, char* out, int length) {
             return api.getUnitInfo(unit, out, static_cast<int16_t>(length), EMULON_INFO_DRIVER_VERSION);
         }},
    };
    for (const TextSource& source : sources) {
        for (int length : {80, 5, 3, 1, 0, -1, -32768}) {
            SCOPED_TRACE(std::string(source.what) + ", length " + std::to_string(length));
            GuardedText buffer(length);
            const int16_t result = source.copy(api(), unit, buffer.text(), length);
            if (length < 1) {
                EXPECT_TRUE(buffer.untouched());
            } else {
                EXPECT_TRUE(buffer.guardsIntact());
                EXPECT_EQ(buffer.written(), std::string(source.text).substr(0, static_cast<size_t>(length) - 1));
            }
            // What a negative length gives back is left open; it writes nothing.
            if (length < 0) continue;
            const auto count =
                static_cast<int16_t>(std::min<size_t>(static_cast<size_t>(length), std::strlen(source.text)));
            EXPECT_EQ(result, source.resultIsCount ? count : 1);
        }
    }
}

TEST_F(LibraryApi, OpensUnitsUpToTheLimitAndRefusesOneMore) {
    for (int16_t index : {int16_t{-1}, kModelCount, int16_t{-32768}}) EXPECT_EQ(api().openUnit(index), 0) << index;
    for (int16_t handle = 1; handle <= EMULON_MAX_UNITS; ++handle) {
        EXPECT_EQ(api().openUnit(static_cast<int16_t>(handle % kModelCount)), handle);
    }
    EXPECT_EQ(api().openUnit(0), 0);
    EXPECT_EQ(api().closeUnit(EMULON_MAX_UNITS), 1);
    EXPECT_EQ(api().openUnit(11), EMULON_MAX_UNITS);
}

TEST_F(LibraryApi, ReusesTheLowestFreeHandleAndClosesOnlyOnce) {
    for (int16_t handle = 1; handle <= 5; ++handle) ASSERT_EQ(api().openUnit(0), handle);
    EXPECT_EQ(api().closeUnit(3), 1);
    EXPECT_EQ(api().closeUnit(3), 0);
    EXPECT_EQ(api().openUnit(9), 3);
    EXPECT_EQ(api().openUnit(9), 6);
}

// What a call may write into, all set to values the library never writes.
struct Outputs {
    int32_t first = 0x5A5A5A5A;
    int32_t second = 0x5A5A5A5A;
    float interval = -7.0f;
    int16_t units = 0x5A5A;
    int16_t overflow = 0x5A5A;
    std::array<int32_t, 8> times{};
    std::array<std::array<int16_t, 8>, 4> buffers{};
    std::array<char, 16> text{};

    Outputs() {
        times.fill(0x5A5A5A5A);
        for (auto& buffer : buffers) buffer.fill(0x5A5A);
        text.fill('#');
    }
    bool operator==(const Outputs& other) const {
        return first == other.first && second == other.second && interval == other.interval && units == other.units &&
               overflow == other.overflow && times == other.times && buffers == other.buffers && text == other.text;
    }
};

struct HandleCall {
    const char* name;
    // Arguments that an open unit could accept; only the handle is wrong.
    int32_t (*call)(const LibraryFunctions&, int16_t handle, Outputs&);
};

const HandleCall kHandleCalls[] = {
    {"CloseUnit", [](const LibraryFunctions& api, int16_t h, Outputs&) -> int32_t { return api.closeUnit(h); }},
    {"GetMaxOversample",
     [](const LibraryFunctions& api, int16_t h, Outputs& o) -> int32_t { return api.getMaxOversample(h, &o.first); }},
    {"GetMinMaxADC",
     [](const LibraryFunctions& api, int16_t h, Outputs& o) -> int32_t {
         return api.getMinMaxADC(h, &o.first, &o.second);
     }},
    {"GetTimebase",
     [](const LibraryFunctions& api, int16_t h, Outputs& o) -> int32_t {
         return api.getTimebase(h, 10, 100, &o.interval, &o.units, 1, &o.first);
     }},
    {"GetTimebaseStateless",
     [](const LibraryFunctions& api, int16_t h, Outputs& o) -> int32_t {
         return api.getTimebaseStateless(h, 1, EMULON_ETS_OFF, 0, 10, 100, &o.interval, &o.units, 1, &o.first);
     }},
    {"GetTimesAndValues",
     [](const LibraryFunctions& api, int16_t h, Outputs& o) -> int32_t {
         return api.getTimesAndValues(h, o.times.data(), o.buffers[0].data(), o.buffers[1].data(), o.buffers[2].data(),
                                      o.buffers[3].data(), &o.overflow, EMULON_TIME_NS, 8);
     }},
    {"GetUnitInfo",
     [](const LibraryFunctions& api, int16_t h, Outputs& o) -> int32_t {
         return api.getUnitInfo(h, o.text.data(), static_cast<int16_t>(o.text.size()), EMULON_INFO_MODEL_NAME);
     }},
    {"GetValues",
     [](const LibraryFunctions& api, int16_t h, Outputs& o) -> int32_t {
         return api.getValues(h, o.buffers[0].data(), o.buffers[1].data(), o.buffers[2].data(), o.buffers[3].data(),
                              &o.overflow, 8);
     }},
    {"Ready", [](const LibraryFunctions& api, int16_t h, Outputs&) -> int32_t { return api.ready(h); }},
    {"RunBlock",
     [](const LibraryFunctions& api, int16_t h, Outputs& o) -> int32_t {
         return api.runBlock(h, 100, 10, 1, &o.first);
     }},
    {"RunStreaming",
     [](const LibraryFunctions& api, int16_t h, Outputs&) -> int32_t { return api.runStreaming(h, 1, 0, 0); }},
    {"SetChannel",
     [](const LibraryFunctions& api, int16_t h, Outputs&) -> int32_t {
         return api.setChannel(h, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_5V);
     }},
    {"SetEts",
     [](const LibraryFunctions& api, int16_t h, Outputs&) -> int32_t { return api.setEts(h, EMULON_ETS_FAST, 0, 10); }},
    {"SetSiggen",
     [](const LibraryFunctions& api, int16_t h, Outputs&) -> int32_t {
         return api.setSiggen(h, 1, EMULON_CHANNEL_A, 1000.0f, 1.0f, 0.0f, EMULON_WAVE_SINE);
     }},
    {"SetTrigger",
     [](const LibraryFunctions& api, int16_t h, Outputs&) -> int32_t {
         return api.setTrigger(h, EMULON_CHANNEL_A, 0, EMULON_RISING, 0, 0);
     }},
    {"Stop", [](const LibraryFunctions& api, int16_t h, Outputs&) -> int32_t { return api.stop(h); }},
};

TEST_F(LibraryApi, EveryHandleTakingFunctionRefusesHandlesThatNameNoUnit) {
    // Open units around the closed one, so that a lookup in a neighbouring slot would be noticed.
    ASSERT_EQ(api().openUnit(0), 1);
    ASSERT_EQ(api().openUnit(2), 2);
    ASSERT_EQ(api().openUnit(10), 3);
    ASSERT_EQ(api().closeUnit(2), 1);
    for (const HandleCall& function : kHandleCalls) {
        for (int16_t handle :
             {int16_t{0}, int16_t{-1}, int16_t{EMULON_MAX_UNITS + 1}, int16_t{32767}, int16_t{-32768}, int16_t{2}}) {
            Outputs outputs;
            EXPECT_EQ(function.call(api(), handle, outputs), 0) << function.name << " handle " << handle;
            EXPECT_TRUE(outputs == Outputs()) << function.name << " wrote for handle " << handle;
        }
    }
    // Nothing above opened, closed or disturbed a unit.
    EXPECT_EQ(api().openUnit(0), 2);
    EXPECT_EQ(api().openUnit(0), 4);
}

TEST_F(LibraryApi, UnitInformationTexts) {
    const int16_t zt9b = api().openUnit(0);
    const int16_t zt3d = api().openUnit(9);
    const int16_t closed = api().openUnit(9);
    ASSERT_EQ(api().closeUnit(closed), 1);
    struct Case {
        int16_t handle;
        int16_t length;
        int16_t info;
        const char* text;
        int16_t result;
    };
    const Case cases[] = {
        // The driver version needs no unit.
        {zt9b, 80, EMULON_INFO_DRIVER_VERSION, kDriverVersion, kDriverVersionLength},
        {0, 80, EMULON_INFO_DRIVER_VERSION, kDriverVersion, kDriverVersionLength},
        {-1, 80, EMULON_INFO_DRIVER_VERSION, kDriverVersion, kDriverVersionLength},
        {closed, 80, EMULON_INFO_DRIVER_VERSION, kDriverVersion, kDriverVersionLength},
        {zt3d, 80, EMULON_INFO_MODEL_NAME, "ZT3D", 4},
        {zt9b, 3, EMULON_INFO_MODEL_NAME, "ZT", 3},
        {zt3d, 80, 2, "", 0},
        {zt3d, 80, -1, "", 0},
        {0, 80, 2, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("handle " + std::to_string(c.handle) + " info " + std::to_string(c.info));
        GuardedText buffer(c.length);
        EXPECT_EQ(api().getUnitInfo(c.handle, buffer.text(), c.length, c.info), c.result);
        EXPECT_EQ(buffer.written(), c.text);
        EXPECT_TRUE(buffer.guardsIntact());
    }
    for (int16_t info : {int16_t{EMULON_INFO_DRIVER_VERSION}, int16_t{EMULON_INFO_MODEL_NAME}, int16_t{2}}) {
        EXPECT_EQ(api().getUnitInfo(zt9b, nullptr, 80, info), 0) << info;
    }
}

TEST_F(LibraryApi, CountLimitsAndOversamplingOfEveryModel) {
    for (int16_t index = 0; index < kModelCount; ++index) {
        SCOPED_TRACE(kModelNames[index]);
        const int16_t handle = api().openUnit(index);
        ASSERT_NE(handle, 0);
        EXPECT_EQ(api().getMinMaxADC(handle, nullptr, nullptr), 1);
        int32_t minAdc = 0;
        int32_t maxAdc = 0;
        EXPECT_EQ(api().getMinMaxADC(handle, &minAdc, &maxAdc), 1);
        EXPECT_EQ(minAdc, -32768);
        EXPECT_EQ(maxAdc, 32767);
        int32_t onlyMax = 0;
        EXPECT_EQ(api().getMinMaxADC(handle, nullptr, &onlyMax), 1);
        EXPECT_EQ(onlyMax, 32767);
        EXPECT_EQ(api().getMaxOversample(handle, nullptr), 1);
        int32_t maxOversample = 0;
        EXPECT_EQ(api().getMaxOversample(handle, &maxOversample), 1);
        EXPECT_EQ(maxOversample, index < 6 ? 16 : 256);
        EXPECT_EQ(api().closeUnit(handle), 1);
    }
}

TEST_F(LibraryApi, UnloadClosesEveryOpenUnit) {
    for (int16_t index = 0; index < 5; ++index) ASSERT_NE(api().openUnit(index), 0);
    reloadWithUnitsOpen();
    EXPECT_EQ(api().openUnit(3), 1);
    char name[80] = {};
    EXPECT_EQ(api().getUnitInfo(1, name, sizeof name, EMULON_INFO_MODEL_NAME), 5);
    EXPECT_STREQ(name, "ZT7QB");
    EXPECT_EQ(api().getUnitInfo(2, name, sizeof name, EMULON_INFO_MODEL_NAME), 0);
}

// What the worker thread of channel A's source is doing when the library goes.
enum class Worker { Parked, Searching };

// Opens a unit whose channel A source has a worker thread, once a block
// capture has armed it; where block capture is refused there is no worker,
// and the unload has only units to close.
int16_t openUnitWithWorker(const LibraryFunctions& api, int16_t model, Worker worker) {
    const int16_t handle = api.openUnit(model);
    EXPECT_NE(handle, 0);
    EXPECT_EQ(api.setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_5V), 1);
    if (worker == Worker::Parked) {
        // Nothing to search for: the worker finishes its pass and waits for the next.
        api.setTrigger(handle, EMULON_TRIGGER_NONE, 0, 0, 0, 0);
        if (api.runBlock(handle, 1000, 10, 1, nullptr) == 1) {
            EXPECT_TRUE(eventually([&] { return api.ready(handle) == 1; }));
        }
    } else {
        // A sine so slow that its three periods are 1e18 samples and more, never
        // reaching the threshold: the search runs until it is ended.
        api.setSiggen(handle, 1, EMULON_CHANNEL_A, 1e-9f, 1.0f, 0.0f, EMULON_WAVE_SINE);
        api.setTrigger(handle, EMULON_CHANNEL_A, 32000, EMULON_RISING, 0, 0);
        if (api.runBlock(handle, 1000, 0, 1, nullptr) == 1) {
            EXPECT_EQ(api.ready(handle), 0);
        }
    }
    return handle;
}

// The unload must end every worker without deadlocking (on Windows it runs
// under the loader lock) and before the library's memory goes.
TEST_F(LibraryApi, UnloadEndsTheWorkerThreadsOfOpenUnits) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        openUnitWithWorker(api(), 0, Worker::Parked);
        openUnitWithWorker(api(), 2, Worker::Searching);
        openUnitWithWorker(api(), 0, Worker::Searching);
        reloadWithUnitsOpen();
        EXPECT_EQ(api().openUnit(0), 1);
    }
}

// Process exit unloads the library with its units open; on Windows the
// workers are gone by then, and their join must not wait for them.
TEST(LibraryApiDeathTest, ProcessExitsWithUnitsAndWorkersAlive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LoadedLibrary library;  // never unloaded: exit does it
            const LibraryFunctions api(library);
            if (!api.complete()) std::exit(2);
            openUnitWithWorker(api, 0, Worker::Parked);
            openUnitWithWorker(api, 2, Worker::Searching);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace emulon::testing
