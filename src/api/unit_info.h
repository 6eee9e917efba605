// Information: the models' names, the driver version and a unit's model name.
#pragma once

#include <cstdint>

namespace emulon {

class EmulonObject;

int16_t getEmulatedDevices(char* string, int32_t stringLength, int16_t deviceIndex);
// unit: the open unit of handle, or nullptr; only the model name needs one.
int16_t getUnitInfo(const EmulonObject* unit, int16_t handle, char* string, int16_t stringLength, int16_t info);

}  // namespace emulon
