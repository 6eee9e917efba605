// A value quoted in a message: enough of it to recognise, never so much
// that one line of stderr becomes megabytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace emulon::cli {

inline constexpr std::size_t kExcerptLength = 80;

// At most limit bytes of text, cut before a UTF-8 character's middle, and
// "..." where it was cut.
inline std::string excerpt(std::string_view text, std::size_t limit = kExcerptLength) {
    if (text.size() <= limit) return std::string(text);
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "...";
}

}  // namespace emulon::cli
