// The library loaded by a test that first sets the variables of the opt-in
// features, as an application would before it loads the driver.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "support/library_functions.h"
#include "support/scoped_environment.h"

namespace emulon::testing {

class OptInLibrary : public ::testing::Test {
protected:
    void TearDown() override { unload(); }

    // Loads a fresh copy, which reads the variables as they now are.
    void load() {
        unload();
        library_ = std::make_unique<LoadedLibrary>();
        ASSERT_TRUE(library_->isLoaded()) << libraryPath();
        api_ = std::make_unique<LibraryFunctions>(*library_);
        ASSERT_TRUE(api_->complete());
    }

    void unload() {
        if (api_ != nullptr) closeAllUnits(*api_);
        api_.reset();
        library_.reset();
    }

    // Unloads with no call of the test's own, as an application that exits
    // with units open would.
    void unloadWithoutCalls() {
        api_.reset();
        library_.reset();
    }

    const LibraryFunctions& api() const { return *api_; }

    // Channel A's counts of one untriggered block, read once it is ready.
    std::vector<int16_t> captureChannelA(int16_t handle, int32_t samples, int16_t timebase);

    TemporaryFolder folder;
    ScopedVariable scenario{"EMULON_SCENARIO", std::nullopt};
    ScopedVariable seed{"EMULON_SEED", std::nullopt};
    ScopedVariable trace{"EMULON_TRACE", std::nullopt};

private:
    std::unique_ptr<LoadedLibrary> library_;
    std::unique_ptr<LibraryFunctions> api_;
};

}  // namespace emulon::testing
