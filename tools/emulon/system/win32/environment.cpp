#include "environment.h"

#include <windows.h>

namespace emulon::cli {

// The driver reads the process's environment, not the C runtime's copy.
std::optional<std::string> variableValue(const char* name) {
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::string value(needed, '\0');
    value.resize(GetEnvironmentVariableA(name, value.data(), needed));
    return value;
}

void setVariable(const char* name, const std::string& value) { SetEnvironmentVariableA(name, value.c_str()); }

void clearVariable(const char* name) { SetEnvironmentVariableA(name, nullptr); }

}  // namespace emulon::cli
