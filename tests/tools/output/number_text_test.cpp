/*
 * Checks how numbers become labels and plain text, and how a format is found from a path or a
 * name.
 */
#include "number_text.h"

#include <gtest/gtest.h>

#include "formats.h"

namespace emulon::output {
namespace {

TEST(NumberText, LabelsInTheLargestUnitThatKeepsAtLeastOne) {
    struct Case {
        double value;
        const char* volts;
        const char* seconds;
    };
    // The unit follows the magnitude, so -5e-9 s is -5 ns. Volts go no lower than mV here, which
    // is why 1.024e-6 gives 0.001024 mV but 1.024 us; zero keeps the base unit.
    const Case cases[] = {
        {2.0, "2 V", "2 s"},           {0.2, "200 mV", "200 ms"}, {1.024e-6, "0.001024 mV", "1.024 us"},
        {0.1 * 3, "300 mV", "300 ms"},  // 0.30000000000000004 scaled without its noise
        {-5e-9, "-5e-06 mV", "-5 ns"}, {0.0, "0 V", "0 s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(voltsText(c.value), c.volts) << c.value;
        EXPECT_EQ(secondsText(c.value), c.seconds) << c.value;
    }
    EXPECT_EQ(shortestText(0.1), "0.1");
    EXPECT_EQ(integerText(-1280000000), "-1280000000");
}

TEST(Formats, ByNameOrExtensionInAnyCase) {
    struct Case {
        const char* path;
        std::optional<Format> format;
    };
    // The dot in "run.v2/capture" belongs to the folder, so it must not count as an extension.
    const Case cases[] = {
        {"capture.csv", Format::Csv}, {"DATA.NPY", Format::Npy},     {"screen.svg", Format::Svg},
        {"counts.bin", Format::Raw},  {"counts.raw", Format::Raw},   {"run.v2/capture", std::nullopt},
        {"capture", std::nullopt},    {"capture.txt", std::nullopt}, {"run.sr", Format::Sr},
        {"TAKE.WAV", Format::Wav},
    };
    for (const Case& c : cases) EXPECT_EQ(formatOfPath(c.path), c.format) << c.path;
    EXPECT_EQ(formatNamed("SVG"), Format::Svg);
    EXPECT_EQ(formatNamed("json"), std::nullopt);
    // A name must lead back to its own format. The list is kept by hand, so a new format has to be
    // added here.
    for (Format format : {Format::Csv, Format::Npy, Format::Svg, Format::Raw, Format::Sr, Format::Wav})
        EXPECT_EQ(formatNamed(formatName(format)), format);
}

}  // namespace
}  // namespace emulon::output
