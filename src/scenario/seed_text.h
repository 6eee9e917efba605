// A seed of a unit's noise as a user writes it (EMULON_SEED, the tool's
// --seed). Inline: the tool checks its --seed by it without the library's core.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace emulon::scenario {

// A decimal seed, 0 to 2^64 - 1, without sign or blanks; none otherwise.
inline std::optional<uint64_t> parseSeed(std::string_view text) {
    uint64_t seed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return seed;
}

}  // namespace emulon::scenario
