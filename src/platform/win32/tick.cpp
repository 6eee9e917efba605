#include "platform/tick.h"

#include <windows.h>

namespace emulon::platform {

uint32_t systemTickCount() { return GetTickCount(); }

}  // namespace emulon::platform
