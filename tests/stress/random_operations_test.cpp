// Every unit open with its searches running, and operations on them in a
// random order from one thread: re-signal, re-arm, stop, read, stream, close
// and reopen. Under ThreadSanitizer this shows any race between the caller
// and the workers; a watchdog turns a hang into a failure.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "Emulon.h"
#include "catalogue/device_catalogue.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "stress/process_figures.h"
#include "stress/stress_main.h"
#include "support/polling.h"
#include "support/unit_fixture.h"

namespace emulon::testing {
namespace {

constexpr auto kModelCount = static_cast<int16_t>(kCatalogueSize);
// Far above anything the rounds need, even on a loaded machine under a sanitizer.
constexpr auto kRoundsPerSecondAtLeast = 2;
constexpr int kReadCount = 500;

// Ends the process, failing, unless disarmed before its time runs out. On
// the library's own threads and events: every platform has those.
class Watchdog {
public:
    explicit Watchdog(uint32_t limitSeconds) : limitSeconds_(limitSeconds) {
        uint32_t errorCode = 0;
        thread_ = platform::NativeThread::start(&Watchdog::watch, this, &errorCode);
        if (thread_ == nullptr) ADD_FAILURE() << "no watchdog thread, OS error " << errorCode;
    }
    ~Watchdog() {
        disarmed_.set();
        uint32_t errorCode = 0;
        if (thread_ != nullptr) thread_->join(platform::kWaitForever, &errorCode);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static uint32_t watch(void* raw) {
        auto* self = static_cast<Watchdog*>(raw);
        if (!self->disarmed_.waitFor(self->limitSeconds_ * 1000u)) {
            std::fprintf(stderr, "watchdog: no end after %u s, a call hangs\n", self->limitSeconds_);
            std::_Exit(3);
        }
        return 0;
    }

    const uint32_t limitSeconds_;
    platform::ManualResetEvent disarmed_;
    std::unique_ptr<platform::NativeThread> thread_;
};

uint32_t doNothing(void*) { return 0; }

class RandomOperations {
public:
    explicit RandomOperations(uint32_t seed) : random_(seed) {}

    void openEveryUnit() {
        for (int16_t slot = 1; slot <= EMULON_MAX_UNITS; ++slot) reopen(slot);
    }

    void closeEveryUnit() {
        for (int16_t handle = 1; handle <= EMULON_MAX_UNITS; ++handle) EXPECT_EQ(EmulonCloseUnit(handle), 1);
    }

    // One operation on one unit, both chosen at random.
    void step() {
        const auto handle = static_cast<int16_t>(pick(1, EMULON_MAX_UNITS));
        switch (pick(0, 7)) {
            case 0:
                resignal(handle);
                break;
            case 1:
                arm(handle);
                break;
            case 2:
                EXPECT_EQ(EmulonStop(handle), 1);
                break;
            case 3:
                EmulonReady(handle);
                read(handle);
                break;
            case 4:
                EXPECT_EQ(EmulonRunStreaming(handle, static_cast<int16_t>(pick(1, 5)), 0, 0), 1);
                read(handle);
                break;
            case 5:
                EXPECT_EQ(EmulonCloseUnit(handle), 1);
                reopen(handle);
                break;
            default:
                retrigger(handle);
                arm(handle);
                break;
        }
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Opens a unit of a random model into the free slot `slot`, its searches armed.
    void reopen(int16_t slot) {
        const auto model = static_cast<int16_t>(pick(0, kModelCount - 1));
        ASSERT_EQ(EmulonOpenUnit(model), slot);
        EXPECT_EQ(EmulonSetChannel(slot, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_5V), 1);
        if (DeviceCatalogue::instance().at(model).channelCount > 1) {
            EXPECT_EQ(EmulonSetChannel(slot, EMULON_CHANNEL_B, 1, 0, EMULON_RANGE_5V), 1);
        }
        resignal(slot);
        retrigger(slot);
        arm(slot);
    }

    // A frequency from one that no search finishes to one found at once.
    void resignal(int16_t handle) {
        static constexpr std::array<float, 4> kFrequencies = {1e-9f, 0.5f, 1000.0f, 1e6f};
        EmulonSetSiggen(handle, 1, EMULON_CHANNEL_A, kFrequencies[static_cast<size_t>(pick(0, 3))], 2.0f, 0.0f,
                        static_cast<int16_t>(pick(0, 8)));
    }

    // A threshold within reach or not, sometimes an auto-trigger time.
    void retrigger(int16_t handle) {
        const auto threshold = static_cast<int16_t>(pick(-32000, 32000));
        EmulonSetTrigger(handle, EMULON_CHANNEL_A, threshold, static_cast<int16_t>(pick(0, 1)),
                         static_cast<int16_t>(pick(-100, 100)), static_cast<int16_t>(pick(0, 1) * 5));
    }

    void arm(int16_t handle) { EmulonRunBlock(handle, kReadCount, static_cast<int16_t>(pick(0, 12)), 1, nullptr); }

    void read(int16_t handle) {
        EmulonGetTimesAndValues(handle, times_.data(), a_.data(), b_.data(), c_.data(), d_.data(), &overflow_,
                                EMULON_TIME_S, kReadCount);
    }

    std::mt19937 random_;
    std::array<int32_t, kReadCount> times_{};
    std::array<int16_t, kReadCount> a_{}, b_{}, c_{}, d_{};
    int16_t overflow_ = 0;
};

TEST(RandomOperations, OnEveryUnitWithSearchesRunning) {
    const int rounds = stressRounds();
    closeAllUnits();
    {
        // A sanitizer starts a thread of its own along with a program's first.
        uint32_t errorCode = 0;
        const auto first = platform::NativeThread::start(&doNothing, nullptr, &errorCode);
        ASSERT_NE(first, nullptr) << "OS error " << errorCode;
        first->join(platform::kWaitForever, &errorCode);
    }
    const ProcessFigures baseline = measureProcess();
    ProcessFigures busiest;
    {
        const Watchdog watchdog(60u + static_cast<uint32_t>(rounds / kRoundsPerSecondAtLeast));
        RandomOperations operations(9);
        operations.openEveryUnit();
        for (int round = 0; round < rounds && !::testing::Test::HasFatalFailure(); ++round) {
            operations.step();
            if (round % 64 == 0) {
                const ProcessFigures now = measureProcess();
                if (now.threads > busiest.threads) busiest = now;
            }
        }
        operations.closeEveryUnit();
    }
    const bool threadsBack = eventually([&] { return measureProcess().threads == baseline.threads; });
    const ProcessFigures end = measureProcess();
    std::printf("random operations: %d rounds on %d units\n", rounds, EMULON_MAX_UNITS);
    std::printf("  before:   %s\n", describe(baseline).c_str());
    std::printf("  busiest:  %s\n", describe(busiest).c_str());
    std::printf("  closed:   %s\n", describe(end).c_str());
    EXPECT_TRUE(threadsBack) << "threads " << end.threads << ", at the start " << baseline.threads;
}

}  // namespace
}  // namespace emulon::testing
