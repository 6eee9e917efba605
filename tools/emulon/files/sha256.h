// SHA-256 of a text, in the lowercase hex that `sha256sum` prints, so that a
// user can tell from a run's metadata whether a file is the one it used.
#pragma once

#include <string>
#include <string_view>

namespace emulon::cli {

std::string sha256Hex(std::string_view data);

}  // namespace emulon::cli
