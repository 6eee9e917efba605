// The two file operations an output that appears whole needs and the
// standard library lacks. Each gives an empty text on success, else the
// system's reason.
#pragma once

#include <string>

namespace emulon::cli {

// Creates path as a new, empty file; fails when anything is there already.
std::string createNewFile(const std::string& path);
// Renames from to to, replacing to in one step when it exists.
std::string replaceFile(const std::string& from, const std::string& to);

}  // namespace emulon::cli
