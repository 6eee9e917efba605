// A zip container written front to back: each entry is deflated (or stored)
// in memory, then written with its local header; the central directory
// follows at finish(). Enough for sigrok session files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace emulon::output {

class ZipWriter {
public:
    explicit ZipWriter(std::ostream& out) : out_(out) {}
    void add(const std::string& name, std::string_view data, bool deflated);
    void finish();

private:
    std::ostream& out_;
    std::string directory_;
    uint32_t entries_ = 0;
    uint64_t written_ = 0;
};

}  // namespace emulon::output
