#include "platform/environment.h"

#include <windows.h>

namespace emulon::platform {

std::optional<std::string> environmentVariable(const char* name) {
    // The C runtime's copy of the environment misses what the application set
    // through the Win32 API, so ask the process itself. The size comes
    // first, so that an unset variable costs no allocation.
    DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    while (needed > 1) {  // 0: unset; 1: set to the empty text
        std::string value(needed, '\0');
        const DWORD length = GetEnvironmentVariableA(name, value.data(), needed);
        if (length == 0) return std::nullopt;
        if (length < needed) {
            value.resize(length);
            return value;
        }
        needed = length;  // it grew in between: the size now needed
    }
    return std::nullopt;
}

}  // namespace emulon::platform
