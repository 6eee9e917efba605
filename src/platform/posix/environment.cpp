#include "platform/environment.h"

#include <cstdlib>

namespace emulon::platform {

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    // Copied, because a later change to the environment may invalidate getenv's pointer.
    return std::string(value);
}

}  // namespace emulon::platform
