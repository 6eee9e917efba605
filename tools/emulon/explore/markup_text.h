// Text made safe for XML and HTML: escaped, and with what neither may hold
// (control characters, broken UTF-8) replaced.
#pragma once

#include <string>

namespace emulon::explore {

std::string markupEscaped(const std::string& text);

}  // namespace emulon::explore
