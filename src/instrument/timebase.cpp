#include "instrument/emulon_object.h"

namespace emulon {

// Not yet built: refuses every request.
int16_t EmulonObject::getTimebase(int16_t, int32_t, float*, int16_t*, int16_t, int32_t*) const { return 0; }
int16_t EmulonObject::getTimebaseStateless(int16_t, int16_t, int16_t, int16_t, int32_t, float*, int16_t*, int16_t,
                                           int32_t*) const {
    return 0;
}

}  // namespace emulon
