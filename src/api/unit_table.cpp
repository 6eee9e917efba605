/*
 * Opens units, finds them by handle and frees them; a handle is simply the index of the unit's
 * slot. Opening checks the model, picks a slot, reads the environment and applies the scenario,
 * and writes the slot only as its last step, so a refusal on the way leaves the table as it was.
 * The table owns what its slots point to until remove() deletes it, singly or through closeAll().
 */
#include "api/unit_table.h"

#include <memory>
#include <new>

#include "api/fault_hook.h"
#include "catalogue/device_catalogue.h"
#include "instrument/emulon_object.h"
#include "scenario/runtime/call_delay.h"
#include "scenario/runtime/open_settings.h"
#include "scenario/runtime/scenario_apply.h"
#include "scenario/runtime/unit_faults.h"
#include "trace/refusal.h"

namespace emulon {

namespace {
// Trivially destructible: units are freed only by close or unload.
UnitTable gUnitTable;
}  // namespace

UnitTable& unitTable() { return gUnitTable; }

const DeviceDescriptor* modelOrRefuse(int16_t deviceIndex) {
    const DeviceCatalogue& catalogue = DeviceCatalogue::instance();
    // The catalogue's at() makes no check of its own, so this test guards it. With 12 models, 11
    // is the last index accepted.
    if (deviceIndex < 0 || deviceIndex >= catalogue.size()) {
        refuse("device index %d names no model (0..%d)", deviceIndex, catalogue.size() - 1);
        return nullptr;
    }
    return &catalogue.at(deviceIndex);
}

int refuseNoUnit(int16_t handle) { return refuse("handle %d names no open unit", handle); }

// Lookups by handle pass through this range check. Zero, which open() returns on failure, yields
// nullptr here like a negative number.
const UnitTable::Slot* UnitTable::slotOf(int16_t handle) const {
    if (handle < 1 || handle > EMULON_MAX_UNITS) return nullptr;
    return &slots_[handle];
}

EmulonObject* UnitTable::find(int16_t handle) const {
    const Slot* slot = slotOf(handle);
    return slot != nullptr ? slot->unit : nullptr;
}

EmulonObject* UnitTable::findOrRefuse(int16_t handle) const {
    EmulonObject* unit = find(handle);
    if (unit == nullptr) refuseNoUnit(handle);
    return unit;
}

scenario::UnitFaults* UnitTable::faultsOf(int16_t handle) const {
    const Slot* slot = slotOf(handle);
    return slot != nullptr ? slot->faults : nullptr;
}

int16_t UnitTable::open(int16_t deviceIndex, scenario::DelayedReturn& delayed) {
    const DeviceDescriptor* model = modelOrRefuse(deviceIndex);
    if (model == nullptr) return 0;
    // Starts at 1 because 0 means failure to the caller. With handles 1 and 3 open the new unit
    // gets 2, so the number of a closed unit is used again.
    int16_t slot = 1;
    while (slot <= EMULON_MAX_UNITS && slots_[slot].unit != nullptr) ++slot;
    if (slot > EMULON_MAX_UNITS) return refuse("all %d units are open", EMULON_MAX_UNITS);

    // Everything the environment asks is read and checked before the unit
    // exists, so that a bad scenario leaves nothing half applied.
    const char* modelName = model->name;
    const scenario::Outcome<scenario::OpenSettings> settings = scenario::readOpenSettings(modelName);
    if (!settings) {
        if (settings.reason().empty()) return refuse("the environment could not be read (out of memory)");
        return refuseWith([&] { return settings.reason(); });
    }
    const scenario::ModelEntry* entry = settings->scenario ? settings->scenario->entryFor(modelName) : nullptr;
    // Handed over before the unplugged test, so that a refused open is delayed as well.
    if (entry != nullptr) delayed.delayBy(entry->faults.delayOf(ExportedFunction::EmulonOpenUnit));
    if (entry != nullptr && entry->unplugged) return refuse("%s is unplugged in the scenario", modelName);
    try {
        std::unique_ptr<EmulonObject> unit(new EmulonObject(deviceIndex));
        if (entry != nullptr) scenario::applyEntry(*entry, *unit);
        // The slot is part of the seed, so units open together under one scenario seed still get
        // different unit seeds.
        if (settings->seed) unit->setSeed(UnitSeed{*settings->seed, slot});
        std::unique_ptr<scenario::UnitFaults> faults;
        if (entry != nullptr && !entry->faults.empty()) {
            faults.reset(new scenario::UnitFaults(entry->faults, slot, modelName, settings->seed, *unit));
            api::installFaultHook();
        }
        // Neither release() can throw, so ownership passes to the slot in one go; until here an
        // exception frees both objects.
        slots_[slot] = Slot{unit.release(), faults.release()};
    } catch (const std::bad_alloc&) {
        return refuse("out of memory for a unit of %s", modelName);  // the slot stays free
    } catch (...) {
        return refuse("a unit of %s could not be created", modelName);
    }
    return slot;
}

int16_t UnitTable::remove(int16_t handle) {
    // Indexes without a range check, so callers must have found the unit first, as closeAll()
    // does.
    Slot& slot = slots_[handle];
    delete slot.unit;
    delete slot.faults;
    // Clears both pointers, so that find() and faultsOf() return nullptr and open() can take the
    // slot again.
    slot = Slot{};
    return 1;
}

void UnitTable::closeAll() {
    // Free slots are skipped rather than refused: a refusal may start the
    // trace, which unload must never do (it runs under the loader lock).
    for (int16_t handle = 1; handle <= EMULON_MAX_UNITS; ++handle) {
        if (find(handle) != nullptr) remove(handle);
    }
}

}  // namespace emulon
