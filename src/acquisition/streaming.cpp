#include "instrument/emulon_object.h"

namespace emulon {

// Not yet built: refuses every request.
int16_t EmulonObject::runStreaming(int16_t, int16_t) { return 0; }
int32_t EmulonObject::readStreaming(int32_t*, int16_t* const[kMaxChannels], int16_t*, int32_t) { return 0; }

}  // namespace emulon
