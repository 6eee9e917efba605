/*
 * Checks the text that writeCsv produces. The small recording is compared with lines written out
 * by hand; the longer ones with lines built here from integerText and shortestText one value at a
 * time, so a shortcut the writer takes across rows must still end in the same characters. The last
 * test writes to a string stream instead of a file, because it has to set the stream's locale.
 */
#include "csv_writer.h"

#include <cstdint>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "number_text.h"
#include "writers_fixture.h"

namespace emulon::output {
namespace {

using testing::smallRecording;

// WrittenFile names its file after the test alone, not the suite, so tests that may run side by
// side in one folder need different names.
class CsvWriter : public testing::WrittenFile {};

// With 32768 counts to full scale, A's -256 on 1 V is -256 / 32768 = -0.0078125, and B's 32767 on
// 2 V stays one count short of 2.
TEST_F(CsvWriter, WritesHeaderWithTimeUnitAndOneLinePerSampleInVolts) {
    EXPECT_EQ(writeAndRead(writeCsv, smallRecording()),
              "time_ns,A_V,B_V\n"
              "-10,0.5,-2\n"
              "0,-0.0078125,1.99993896484375\n"
              "10,0,0.25\n");
}

TEST_F(CsvWriter, LongRecordingsGiveTheSameLinesAsEachValueFormattedAlone) {
    const Recording recording = testing::longRecording(70000);
    std::string expected = "time_ns,A_V,B_V\n";
    for (std::size_t i = 0; i < recording.sampleCount(); ++i)
        expected += integerText(recording.time(i)) + ',' + shortestText(recording.volts(recording.traces[0], i)) +
                    ',' + shortestText(recording.volts(recording.traces[1], i)) + '\n';
    // Compared as a bool, since a failing EXPECT_EQ would print both texts of 70000 lines.
    EXPECT_TRUE(writeAndRead(writeCsv, recording) == expected);
}

// The time's text is carried from row to row: every way the times can move
// must still give each time's own text.
TEST_F(CsvWriter, TimesGiveTheirOwnTextHoweverTheyMove) {
    struct Times {
        const char* what;
        std::optional<BlockTimes> block;
        std::vector<int64_t> read;
    };
    std::vector<int64_t> falling;
    for (int64_t t = 12000; t > -300; t -= 7) falling.push_back(t);
    // The difference between the largest and the smallest int64_t does not fit int64_t, so this
    // step also tries a writer that works from differences.
    std::vector<int64_t> jumps = {999, 1000, 9999, 10000, 10001, 19999, 20000, 99999999, 100000000, -5, 3, 1003,
                                  1002, 1002, std::numeric_limits<int64_t>::max() - 1, std::numeric_limits<int64_t>::max(),
                                  std::numeric_limits<int64_t>::min(), 0};
    for (int64_t t = 9990; t < 10100; t += 3) jumps.push_back(t);
    const Times cases[] = {
        {"whole steps from below zero across 1000 and 10000", BlockTimes{-200.0, 16.0}, {}},
        {"a fractional step", BlockTimes{-3.0, 1.6}, {}},
        {"steps past the four digits carried", BlockTimes{0.0, 12345.0}, {}},
        {"steps that round alternately", BlockTimes{0.5, 0.75}, {}},
        {"read times falling through zero", std::nullopt, falling},
        {"read times with jumps, repeats and the extremes", std::nullopt, jumps},
    };
    for (const Times& c : cases) {
        SCOPED_TRACE(c.what);
        Recording recording = smallRecording();
        const std::size_t samples = c.block ? 3000 : c.read.size();
        recording.traces.resize(1);
        recording.traces[0].counts.resize(samples);
        for (std::size_t i = 0; i < samples; ++i) recording.traces[0].counts[i] = static_cast<int16_t>(i * 11);
        recording.blockTimes = c.block;
        // For a case with block times read is empty, which clears the fixture's three times.
        recording.times.assign(c.read.begin(), c.read.end());
        std::string expected = "time_ns,A_V\n";
        for (std::size_t i = 0; i < samples; ++i) {
            expected +=
                integerText(recording.time(i)) + ',' + shortestText(recording.volts(recording.traces[0], i)) + '\n';
        }
        EXPECT_TRUE(writeAndRead(writeCsv, recording) == expected);
    }
}

// A locale that groups digits and writes ',' must not reach the numbers.
struct GroupingComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// A suite of its own, because GoogleTest does not let TEST and TEST_F share a suite name.
TEST(CsvWriterLocale, KeepsThePointAndNoGroupingUnderAnyStreamLocale) {
    Recording recording = smallRecording();
    recording.times = {-1280000000, 0, 1280000000};
    std::ostringstream out;
    // The locale owns the facet and deletes it with its last copy.
    out.imbue(std::locale(out.getloc(), new GroupingComma));
    writeCsv(out, recording);
    EXPECT_NE(out.str().find("\n-1280000000,0.5,-2\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\n1280000000,0,0.25\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace emulon::output
