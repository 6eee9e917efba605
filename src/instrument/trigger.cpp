#include "instrument/emulon_object.h"

namespace emulon {

// Not yet built: refuses every request.
int16_t EmulonObject::setTrigger(int16_t, int16_t, int16_t, int16_t, int16_t) { return 0; }
int32_t EmulonObject::setEts(int16_t, int16_t) { return 0; }
void EmulonObject::clearTrigger() {}

}  // namespace emulon
