// The page's files, compiled into the tool: requests are answered from this
// set only, so no path from a request ever reaches the file system.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace emulon::panel {

struct Asset {
    std::string_view path;  // "/index.html", "/screen.js", ...
    std::string_view contentType;
    std::string_view bytes;
};

// The file of a request's path ("/" is "/index.html"), or null.
const Asset* findAsset(std::string_view path);

}  // namespace emulon::panel
