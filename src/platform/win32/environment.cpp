#include "platform/environment.h"

#include <windows.h>

namespace emulon::platform {

std::optional<std::string> environmentVariable(const char* name) {
    // The C runtime's copy of the environment misses what the application set
    // through the Win32 API, so ask the process itself.
    std::string value(256, '\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return std::nullopt;  // unset, or set to the empty text
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);  // the needed size, terminator included
    }
}

uint64_t currentThreadId() { return GetCurrentThreadId(); }

}  // namespace emulon::platform
