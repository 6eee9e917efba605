// UnitTable: the process-wide table of open units, indexed by handle.
#pragma once

#include <cstdint>

#include "Emulon.h"

namespace emulon {

class EmulonObject;
struct DeviceDescriptor;
namespace scenario {
class DelayedReturn;
class UnitFaults;
}  // namespace scenario

// The model of a caller's device index, or nullptr with the reason recorded.
const DeviceDescriptor* modelOrRefuse(int16_t deviceIndex);
// Records that handle names no open unit; returns 0.
int refuseNoUnit(int16_t handle);

// No lock: the exported functions are called from one thread at a time.
class UnitTable {
public:
    // The unit of handle, or nullptr when the handle is out of range or free.
    EmulonObject* find(int16_t handle) const;
    // As find(), and records why when there is no unit.
    EmulonObject* findOrRefuse(int16_t handle) const;
    // The faults a scenario set for the unit of handle; nullptr when none.
    scenario::UnitFaults* faultsOf(int16_t handle) const;

    // Returns the handle of a new unit in the lowest free slot, or 0 when the
    // index names no model, every slot is taken or memory ran out.
    // The scenario's delay of the open, if any, goes to delayed.
    int16_t open(int16_t deviceIndex, scenario::DelayedReturn& delayed);
    // Frees the unit of handle, which must be open; returns 1.
    int16_t remove(int16_t handle);
    // Closes every unit still open, in handle order.
    void closeAll();

private:
    // An open unit and the faults a scenario set for it (nullptr when none);
    // both are freed together, by close or unload.
    struct Slot {
        EmulonObject* unit = nullptr;
        scenario::UnitFaults* faults = nullptr;
    };
    // The slot of handle, 1 to EMULON_MAX_UNITS; nullptr for any other number.
    const Slot* slotOf(int16_t handle) const;

    Slot slots_[EMULON_MAX_UNITS + 1] = {};  // slot 0 is never filled
};

UnitTable& unitTable();

}  // namespace emulon
