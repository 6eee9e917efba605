// The library loaded by a test that first sets the variables of the opt-in
// features, as an application would before it loads the driver.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "support/library_fixture.h"
#include "support/scoped_environment.h"

namespace emulon::testing {

// Loads only when the test calls load(), once it has set the variables.
class OptInLibrary : public LibraryFixture {
protected:
    void SetUp() override {}

    // Channel A's counts of one untriggered block, read once it is ready.
    std::vector<int16_t> captureChannelA(int16_t handle, int32_t samples, int16_t timebase);

    TemporaryFolder folder;
    ScopedVariable scenario{"EMULON_SCENARIO", std::nullopt};
    ScopedVariable seed{"EMULON_SEED", std::nullopt};
    ScopedVariable trace{"EMULON_TRACE", std::nullopt};
    ScopedVariable refusalsOnly{"EMULON_TRACE_REFUSALS_ONLY", std::nullopt};
};

}  // namespace emulon::testing
