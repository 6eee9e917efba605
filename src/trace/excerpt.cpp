#include "trace/excerpt.h"

#include <cstdio>

namespace emulon {

std::string quotedExcerpt(std::string_view text, std::size_t longest) {
    bool cut = false;
    const std::string_view shown = cutText(text, longest, &cut);
    std::string quoted = "\"";
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            quoted += c;
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", byte);
        quoted += escape;
    }
    return quoted + (cut ? "...\"" : "\"");
}

}  // namespace emulon
