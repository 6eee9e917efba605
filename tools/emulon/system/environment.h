// The process's environment variables, which the driver reads; the standard
// library can read them but not set them.
#pragma once

#include <optional>
#include <string>

namespace emulon::cli {

std::optional<std::string> variableValue(const char* name);
void setVariable(const char* name, const std::string& value);
void clearVariable(const char* name);

}  // namespace emulon::cli
