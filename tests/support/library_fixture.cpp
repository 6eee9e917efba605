/*
 * Pairs a loaded library with its function table and replaces both on each load. load() starts by
 * unloading, so at most one pair is held at a time.
 */
#include "support/library_fixture.h"

namespace emulon::testing {

void closeAllUnits(const LibraryFunctions& api) {
    // Tries every handle without asking which are open, and ignores the results.
    for (int16_t handle = 1; handle <= EMULON_MAX_UNITS; ++handle) api.closeUnit(handle);
}

void LibraryFixture::load() {
    unload();
    library_ = std::make_unique<LoadedLibrary>();
    ASSERT_TRUE(library_->isLoaded()) << libraryPath();
    api_ = std::make_unique<LibraryFunctions>(*library_);
    ASSERT_TRUE(api_->complete());
}

void LibraryFixture::unload() {
    if (api_ != nullptr) closeAllUnits(*api_);
    unloadWithoutCalls();
}

void LibraryFixture::unloadWithoutCalls() {
    // The table holds pointers into the library, so it goes first and never outlives the code it
    // points to.
    api_.reset();
    library_.reset();
}

void LibraryFixture::reloadWithUnitsOpen() {
    unloadWithoutCalls();
    load();
}

}  // namespace emulon::testing
