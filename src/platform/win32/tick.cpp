#include <windows.h>

#include "platform/tick.h"

namespace emulon::platform {

uint32_t systemTickCount() { return GetTickCount(); }

}  // namespace emulon::platform
