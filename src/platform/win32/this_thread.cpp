#include "platform/this_thread.h"

#include <windows.h>

namespace emulon::platform {

uint64_t currentThreadId() { return GetCurrentThreadId(); }

void yieldThread() { Sleep(0); }

}  // namespace emulon::platform
