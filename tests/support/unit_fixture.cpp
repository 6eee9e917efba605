/*
 * Opens, finds and closes units for tests through the exported functions and the shared unit
 * table. A model name becomes a catalogue index, the index a handle, and the handle the object
 * behind it. Handle 0 stands for a unit that did not open, and is not closed.
 */
#include "support/unit_fixture.h"

#include <cstring>
#include <stdexcept>

#include "api/unit_table.h"
#include "catalogue/device_catalogue.h"

namespace emulon::testing {

void closeAllUnits() { unitTable().closeAll(); }

int32_t catalogueIndexOf(const char* name) {
    const DeviceCatalogue& catalogue = DeviceCatalogue::instance();
    for (int32_t i = 0; i < catalogue.size(); ++i) {
        if (std::strcmp(catalogue.at(i).name, name) == 0) return i;
    }
    // ADD_FAILURE marks the test as failed but lets it run on, so an index is still needed: the
    // caller goes on with entry 0.
    ADD_FAILURE() << "no model named " << name;
    return 0;
}

EmulonObject& unitBehind(int16_t handle) {
    EmulonObject* unit = unitTable().find(handle);
    if (unit == nullptr) throw std::runtime_error("no unit behind handle " + std::to_string(handle));
    return *unit;
}

OpenedUnit::OpenedUnit(const char* model) : handle_(EmulonOpenUnit(static_cast<int16_t>(catalogueIndexOf(model)))) {
    EXPECT_NE(handle_, 0) << model;
}

OpenedUnit::~OpenedUnit() {
    if (handle_ != 0) EmulonCloseUnit(handle_);
}

int16_t UnitFixture::open(int16_t catalogueIndex) {
    const int16_t handle = EmulonOpenUnit(catalogueIndex);
    EXPECT_NE(handle, 0) << "catalogue index " << catalogueIndex;
    return handle;
}

}  // namespace emulon::testing
