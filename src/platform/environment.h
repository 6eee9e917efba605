// The process environment, as the running module sees it.
#pragma once

#include <optional>
#include <string>

namespace emulon::platform {

// The value of a variable; none when it is unset or empty. On Windows it is
// read from the process, so a value set with SetEnvironmentVariable before
// the library was loaded is seen.
std::optional<std::string> environmentVariable(const char* name);

}  // namespace emulon::platform
