// Copying texts into caller buffers as plain, always terminated text.
#pragma once

#include <cstdint>
#include <cstring>

namespace emulon {

// Copies at most capacity - 1 characters of text and a terminator into out;
// writes nothing when capacity is below 1.
inline void copyText(char* out, int32_t capacity, const char* text) {
    if (out == nullptr || capacity < 1) return;
    const size_t limit = static_cast<size_t>(capacity) - 1;
    size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace emulon
