/*
 * Returns the version text compiled in, so the module handle is ignored here.
 */
#include "platform/module_version.h"

#ifndef EMULON_VERSION_TEXT
#error "the build defines EMULON_VERSION_TEXT"
#endif

namespace emulon::platform {

std::string moduleVersionText() { return EMULON_VERSION_TEXT; }

void recordModuleHandle(void*) {}

}  // namespace emulon::platform
