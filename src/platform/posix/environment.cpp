/*
 * Looks variables up with getenv and identifies threads by their kernel thread id.
 */
#include "platform/environment.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace emulon::platform {

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    // Copied, because a later change to the environment may invalidate getenv's pointer.
    return std::string(value);
}

uint64_t currentThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

}  // namespace emulon::platform
