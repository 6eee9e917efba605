// A fixture that loads its own copy of the built library for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/library_functions.h"
#include "support/library_loader.h"

namespace emulon::testing {

// Closes every handle of the loaded copy that api belongs to.
void closeAllUnits(const LibraryFunctions& api);

// Units a test leaves open are closed before the library is unloaded, so only
// the tests of unloading itself depend on unload closing them.
class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override { load(); }
    void TearDown() override { unload(); }

    const LibraryFunctions& api() const { return *api_; }
    // Loads a fresh copy, after closing the units of the one loaded before.
    void load();
    void unload();
    // Unloads with no call of the test's own, as an application that exits
    // with units open would.
    void unloadWithoutCalls();
    // Unloads the library with whatever units are open, and loads it again.
    void reloadWithUnitsOpen();

private:
    std::unique_ptr<LoadedLibrary> library_;
    std::unique_ptr<LibraryFunctions> api_;
};

}  // namespace emulon::testing
