// A host that loads and unloads the library again and again, leaving every
// unit open with its trigger search armed: each unload must close them all,
// end their worker threads through a normal exit and give back their memory
// and thread-local storage slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "catalogue/device_catalogue.h"
#include "stress/process_figures.h"
#include "stress/stress_main.h"
#include "support/library_functions.h"
#include "support/library_loader.h"
#include "support/polling.h"

namespace emulon::testing {
namespace {

// Memory that later cycles may add to what the first one left: heaps settle
// within the fixed part. The per-cycle part covers what each load leaves
// behind whatever the units do: the C++ runtime linked into the DLL sets
// aside a pool for exceptions at each load and never gives it back (71 KB
// on 64-bit Windows), and a system may keep a few hundred bytes of each ended
// thread (Wine does). A leaked worker stack, one per unit and cycle, is far beyond it.
constexpr uint64_t kMemoryAllowance = 4u * 1024u * 1024u;
constexpr uint64_t kMemoryAllowancePerCycle = 96u * 1024u;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers keep freed memory in quarantine: resident memory says
// nothing here, and LeakSanitizer checks what was not freed instead.
constexpr bool kMemoryIsMeaningful = false;
#else
constexpr bool kMemoryIsMeaningful = true;
#endif

constexpr auto kModelCount = static_cast<int16_t>(kCatalogueSize);

// Every unit open, each with a search on channel A that never finds its
// trigger (a slow sine far below the threshold, no auto-trigger).
void openAndArmEveryUnit(const LibraryFunctions& api) {
    for (int16_t expected = 1; expected <= EMULON_MAX_UNITS; ++expected) {
        const int16_t handle = api.openUnit(static_cast<int16_t>((expected - 1) % kModelCount));
        ASSERT_EQ(handle, expected);
        ASSERT_EQ(api.setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_5V), 1);
        ASSERT_EQ(api.setSiggen(handle, 1, EMULON_CHANNEL_A, 0.5f, 1.0f, 0.0f, EMULON_WAVE_SINE), 1);
        ASSERT_EQ(api.setTrigger(handle, EMULON_CHANNEL_A, 32000, EMULON_RISING, 0, 0), 1);
        ASSERT_EQ(api.runBlock(handle, 1000, 10, 1, nullptr), 1) << "unit " << handle;
        ASSERT_EQ(api.ready(handle), 0) << "unit " << handle;
    }
}

TEST(UnloadCycles, EveryUnloadEndsTheWorkersAndGivesBackTheirMemory) {
    const int cycles = stressRounds();
    {
        // The baseline is a process that has used the library once, closing
        // its units itself, and has made a trace: GoogleTest on Windows keeps
        // a thread that watches the first thread to do so.
        SCOPED_TRACE("warm-up");
        LoadedLibrary warmUp;
        ASSERT_TRUE(warmUp.isLoaded()) << libraryPath();
        const LibraryFunctions api(warmUp);
        ASSERT_TRUE(api.complete());
        openAndArmEveryUnit(api);
        for (int16_t handle = 1; handle <= EMULON_MAX_UNITS; ++handle) ASSERT_EQ(api.closeUnit(handle), 1);
    }
    const ProcessFigures baseline = measureProcess();
    const int baselineFreeSlots = countFreeThreadSlots();
    int lastFreeSlots = baselineFreeSlots;
    ProcessFigures afterFirst;
    ProcessFigures armed;
    ProcessFigures last = baseline;
    int completed = 0;
    for (int cycle = 1; cycle <= cycles && !::testing::Test::HasFailure(); ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        {
            LoadedLibrary library;
            ASSERT_TRUE(library.isLoaded()) << libraryPath();
            const LibraryFunctions api(library);
            ASSERT_TRUE(api.complete());
            openAndArmEveryUnit(api);
            if (cycle == 1) armed = measureProcess();
        }  // unloaded with every unit open
        const bool threadsBack = eventually([&] { return measureProcess().threads == baseline.threads; });
        last = measureProcess();
        EXPECT_TRUE(threadsBack) << "threads " << last.threads << ", at the start " << baseline.threads;
        // A slot kept by each load would end the host after about a thousand.
        lastFreeSlots = countFreeThreadSlots();
        EXPECT_EQ(lastFreeSlots, baselineFreeSlots);
        if (cycle == 1) afterFirst = last;
        completed = cycle;
    }
    std::printf("unload cycles: %d of %d\n", completed, cycles);
    std::printf("  used once, units closed:  %s\n", describe(baseline).c_str());
    std::printf("  %d units armed (cycle 1): %s\n", EMULON_MAX_UNITS, describe(armed).c_str());
    std::printf("  after cycle 1:            %s\n", describe(afterFirst).c_str());
    std::printf("  after cycle %-4d          %s\n", completed, describe(last).c_str());
    std::printf("  free thread-local slots:  %d at the start, %d at the end\n", baselineFreeSlots, lastFreeSlots);
    if (kMemoryIsMeaningful && completed > 1) {
        EXPECT_LE(last.memoryBytes, afterFirst.memoryBytes + kMemoryAllowance + kMemoryAllowancePerCycle * completed);
    }
}

}  // namespace
}  // namespace emulon::testing
