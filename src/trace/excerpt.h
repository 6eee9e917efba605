// Short quotations of what a user gave, so that a message naming a bad value
// stays one short line however large the value is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace emulon {

constexpr std::size_t kLongestQuote = 80;

// The text in double quotes, its control characters shown as \u escapes (so
// that a message stays one line), cut to at most `longest` bytes (on a
// character boundary) and then marked "...".
std::string quotedExcerpt(std::string_view text, std::size_t longest = kLongestQuote);

// The first `longest` bytes of text, cut on a UTF-8 character boundary;
// whether it was cut in *cut. Inline: the tool quotes with it too.
inline std::string_view cutText(std::string_view text, std::size_t longest, bool* cut) {
    *cut = text.size() > longest;
    if (!*cut) return text;
    std::size_t end = longest;
    // Back off continuation bytes so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace emulon
