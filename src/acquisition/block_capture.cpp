#include "instrument/emulon_object.h"

namespace emulon {

// Not yet built: refuses every request.
int16_t EmulonObject::runBlock(int32_t, int16_t, int16_t, int32_t*) { return 0; }
int16_t EmulonObject::ready() { return 0; }
int16_t EmulonObject::stop() { return 0; }

}  // namespace emulon
