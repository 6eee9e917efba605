#include "quantity.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "excerpt.h"

namespace emulon::cli {

namespace {

struct Prefix {
    std::string_view symbol;
    double factor;
};

// Prefixes in their case, as m (milli) and M (mega) differ; K is kilo too,
// as people write it, since nothing else would be meant.
constexpr Prefix kPrefixes[] = {{"f", 1e-15}, {"p", 1e-12}, {"n", 1e-9}, {"u", 1e-6}, {"\xC2\xB5", 1e-6},
                                {"m", 1e-3},  {"k", 1e3},   {"K", 1e3},  {"M", 1e6},  {"G", 1e9}};

// Units in any case: v and V, hz, Hz and HZ name one unit each.
bool endsWithUnit(std::string_view text, std::string_view unit) {
    if (unit.empty() || text.size() < unit.size()) return false;
    const std::string_view end = text.substr(text.size() - unit.size());
    for (std::size_t i = 0; i < unit.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(unit[i])))
            return false;
    return true;
}

// Longer units of time, as people write durations: "10min", "1h".
struct TimeUnit {
    std::string_view symbol;
    double seconds;
};
constexpr TimeUnit kLongerTimeUnits[] = {{"min", 60.0}, {"h", 3600.0}};

// The factor of the prefix that the suffix is, alone or before unit.
std::optional<double> suffixFactor(std::string_view suffix, std::string_view unit) {
    if (unit == "s")
        for (const TimeUnit& longer : kLongerTimeUnits)
            if (suffix.size() == longer.symbol.size() && endsWithUnit(suffix, longer.symbol)) return longer.seconds;
    if (endsWithUnit(suffix, unit)) suffix.remove_suffix(unit.size());
    if (suffix.empty()) return 1.0;
    for (const Prefix& prefix : kPrefixes)
        if (suffix == prefix.symbol) return prefix.factor;
    return std::nullopt;
}

}  // namespace

std::optional<double> parseQuantity(std::string_view text, std::string_view unit) {
    // from_chars takes no leading '+'; accept it as people write it.
    std::string_view number = text;
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
        if (number.empty() || number.front() == '-') return std::nullopt;
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    const std::string_view suffix = number.substr(static_cast<std::size_t>(result.ptr - number.data()));
    const auto factor = suffixFactor(suffix, unit);
    if (!factor) return std::nullopt;
    const double scaled = value * *factor;
    if (!std::isfinite(scaled)) return std::nullopt;
    return scaled;
}

std::optional<int64_t> parseWholeQuantity(std::string_view text, std::string_view unit, int64_t low, int64_t high,
                                          double scale) {
    auto value = parseQuantity(text, unit);
    if (!value) return std::nullopt;
    *value *= scale;
    // "1.5k" is whole; rounding absorbs the binary error of scaling (0.001k).
    const double rounded = std::round(*value);
    if (std::fabs(*value - rounded) > 1e-9 * std::fmax(1.0, std::fabs(rounded))) return std::nullopt;
    if (rounded < static_cast<double>(low) || rounded > static_cast<double>(high)) return std::nullopt;
    return static_cast<int64_t>(rounded);
}

std::string wholeQuantityProblem(std::string_view text, std::string_view unit, int64_t low, int64_t high,
                                 double scale, const std::string& counted) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    const std::string quoted = "'" + excerpt(text) + "' is ";
    // A whole value out of range is no wrong form: say where it falls.
    if (const auto outside = parseWholeQuantity(text, unit, INT64_MIN / 2, INT64_MAX / 2, scale)) {
        const std::string value = std::to_string(*outside) + (counted.empty() ? "" : " " + counted);
        return quoted + (value == text ? "" : value + ", ") + "outside " + range;
    }
    return quoted + "not a whole number" + (counted.empty() ? "" : " of " + counted) + " from " + range;
}

}  // namespace emulon::cli
