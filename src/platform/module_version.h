// The library's own version text, as its build or its version resource gives it.
#pragma once

#include <string>

namespace emulon::platform {

// Empty when it cannot be read.
std::string moduleVersionText();

// Recorded by the loader notifications; locates the library's own file.
void recordModuleHandle(void* module);

}  // namespace emulon::platform
