// Little-endian fields of the binary headers the writers make (zip, WAV),
// whatever the host's byte order.
#pragma once

#include <cstdint>
#include <string>

namespace emulon::output {

inline void putU16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

inline void putU32(std::string& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

}  // namespace emulon::output
