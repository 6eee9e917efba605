#include "trace/excerpt.h"

#include <cstdio>

namespace emulon {

std::string quotedExcerpt(std::string_view text, std::size_t longest) {
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        std::string piece;
        std::size_t consumed = 1;
        if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            piece = escape;
        } else {
            // A whole UTF-8 character: its lead byte and what continues it.
            std::size_t end = at + 1;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
            consumed = end - at;
            piece.assign(text.substr(at, consumed));
        }
        // The limit holds for what is shown, escapes included.
        if (shown.size() + piece.size() > longest) break;
        shown += piece;
        at += consumed;
    }
    return "\"" + shown + (at < text.size() ? "...\"" : "\"");
}

}  // namespace emulon
