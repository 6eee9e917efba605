#include "instrument/emulon_object.h"

namespace emulon {

// Not yet built: refuses every request.
int16_t EmulonObject::setChannel(int16_t, int16_t, int16_t, int16_t) { return 0; }
void EmulonObject::voltsToCounts(int32_t, const float*, int16_t*, int32_t, int16_t*) const {}
float EmulonObject::countsToVolts(int32_t, int16_t) const { return 0.0f; }
int32_t EmulonObject::apiMinCount() const { return -(1 << (descriptor_.apiBits - 1)); }
int32_t EmulonObject::apiMaxCount() const { return (1 << (descriptor_.apiBits - 1)) - 1; }
int32_t EmulonObject::adcStep() const { return 1 << (descriptor_.apiBits - descriptor_.adcBits); }

}  // namespace emulon
