// Unit information: driver version, model name, count and oversampling limits.
#pragma once

#include <cstdint>

namespace emulon {

int16_t getUnitInfo(int16_t handle, char* string, int16_t stringLength, int16_t info);
int16_t getMinMaxAdc(int16_t handle, int32_t* minAdc, int32_t* maxAdc);
int16_t getMaxOversample(int16_t handle, int32_t* maxOversample);

}  // namespace emulon
