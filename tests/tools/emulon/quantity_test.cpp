/*
 * Pins down how typed quantities such as 2.5MHz become numbers. A table runs parseQuantity over
 * pairs of text and expected unit, where an empty result means the text is refused. A second test
 * covers parseWholeQuantity, which adds bounds, an optional scale and the demand for a whole
 * result.
 */
#include "quantity.h"

#include <gtest/gtest.h>

namespace emulon::cli {
namespace {

TEST(Quantity, NumberPrefixAndOptionalUnit) {
    struct Case {
        const char* text;
        // The unit the caller expects, which the text may leave out: 1k with Hz gives 1000. Empty
        // means a bare number, so 1h is refused here but is 3600 with s.
        const char* unit;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"10k", "", 1e4},
        {"1kHz", "Hz", 1e3},
        {"1k", "Hz", 1e3},
        {"2.5MHz", "Hz", 2.5e6},
        {"200mV", "V", 0.2},
        {"-0.5V", "V", -0.5},
        {"+5", "V", 5.0},
        {"1ms", "s", 1e-3},
        {"1Ms", "s", 1e6},
        {"2.5us", "s", 2.5e-6},
        {"3\xC2\xB5s", "s", 3e-6},
        {"1e3", "", 1e3},
        {"5s", "s", 5.0},
        {"1kV", "Hz", std::nullopt},
        {"k", "", std::nullopt},
        {"", "", std::nullopt},
        {"1 k", "", std::nullopt},
        {"1kk", "", std::nullopt},
        {"nan", "", std::nullopt},
        {"inf", "", std::nullopt},
        {"1e999", "", std::nullopt},
        {"1e300G", "", std::nullopt},
        {"+-1", "", std::nullopt},
        {"0x10", "", std::nullopt},
        {"V", "V", std::nullopt},
        // Units in any case, kilo as k or K; m and M stay milli and mega.
        {"2v", "V", 2.0},
        {"1khz", "Hz", 1e3},
        {"1KHz", "Hz", 1e3},
        {"1kHZ", "Hz", 1e3},
        {"5mv", "V", 5e-3},
        {"5MV", "V", 5e6},
        {"1mhz", "Hz", 1e-3},
        {"1S", "s", 1.0},
        {"1Kk", "", std::nullopt},
        // Times also in minutes and hours, alone: no prefix before them.
        {"10min", "s", 600.0},
        {"1h", "s", 3600.0},
        {"1.5H", "s", 5400.0},
        {"1h", "", std::nullopt},
        {"1kh", "s", std::nullopt},
        {"1hs", "s", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto value = parseQuantity(c.text, c.unit);
        // Ends the test at a mismatch, so past this point either both sides hold a value or
        // neither does, and *c.value can be read.
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value) << c.text;
        }
    }
}

TEST(Quantity, WholeValuesWithinBounds) {
    EXPECT_EQ(parseWholeQuantity("10k", "", 1, 1 << 30), 10000);
    EXPECT_EQ(parseWholeQuantity("1.5k", "", 1, 1 << 30), 1500);
    EXPECT_EQ(parseWholeQuantity("0.001k", "", 1, 10), 1);  // 0.001 * 1000 is not exactly 1
    // The last argument scales the value before the whole-number check: 0.001 s times 1e3 is 1,
    // while 1.5ms becomes 1.5 and is refused.
    EXPECT_EQ(parseWholeQuantity("1ms", "s", 1, 100, 1e3), 1);
    EXPECT_EQ(parseWholeQuantity("1.5", "", 0, 10), std::nullopt);
    EXPECT_EQ(parseWholeQuantity("1.5ms", "s", 1, 100, 1e3), std::nullopt);
    EXPECT_EQ(parseWholeQuantity("0", "", 1, 10), std::nullopt);
    // 3e9 lies above the upper bound and is refused, not clamped to it.
    EXPECT_EQ(parseWholeQuantity("3G", "", 1, 2147483647), std::nullopt);
}

}  // namespace
}  // namespace emulon::cli
