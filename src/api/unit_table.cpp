#include "api/unit_table.h"

#include <new>

#include "catalogue/device_catalogue.h"
#include "instrument/emulon_object.h"

namespace emulon {

namespace {
// Trivially destructible: units are freed only by close or unload.
UnitTable gUnitTable;
}  // namespace

UnitTable& unitTable() { return gUnitTable; }

EmulonObject* UnitTable::find(int16_t handle) const {
    if (handle < 1 || handle > EMULON_MAX_UNITS) return nullptr;
    return slots_[handle];
}

int16_t UnitTable::open(int16_t deviceIndex) {
    if (deviceIndex < 0 || deviceIndex >= DeviceCatalogue::instance().size()) return 0;
    int16_t slot = 1;
    while (slot <= EMULON_MAX_UNITS && slots_[slot] != nullptr) ++slot;
    if (slot > EMULON_MAX_UNITS) return 0;
    try {
        slots_[slot] = new EmulonObject(deviceIndex);
    } catch (...) {
        return 0;  // what was built is released; the slot stays free
    }
    return slot;
}

int16_t UnitTable::close(int16_t handle) {
    EmulonObject* unit = find(handle);
    if (unit == nullptr) return 0;
    delete unit;
    slots_[handle] = nullptr;
    return 1;
}

void UnitTable::closeAll() {
    for (int16_t handle = 1; handle <= EMULON_MAX_UNITS; ++handle) close(handle);
}

}  // namespace emulon
