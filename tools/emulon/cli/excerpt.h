// A value quoted in a message: enough of it to recognise, never so much
// that one line of stderr becomes megabytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "trace/excerpt.h"

namespace emulon::cli {

inline constexpr std::size_t kExcerptLength = kLongestQuote;

// At most limit bytes of text, cut before a UTF-8 character's middle, and
// "..." where it was cut.
inline std::string excerpt(std::string_view text, std::size_t limit = kExcerptLength) {
    bool cut = false;
    std::string shown(cutText(text, limit, &cut));
    return cut ? shown + "..." : shown;
}

}  // namespace emulon::cli
