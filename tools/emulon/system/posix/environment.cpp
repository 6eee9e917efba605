/*
 * Reads, sets and clears environment variables through the POSIX calls, keeping unset apart from
 * empty.
 */
#include "environment.h"

#include <cstdlib>

namespace emulon::cli {

std::optional<std::string> variableValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copied, because a later setenv or unsetenv may invalidate getenv's pointer.
    return std::string(value);
}

void setVariable(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void clearVariable(const char* name) { unsetenv(name); }

}  // namespace emulon::cli
