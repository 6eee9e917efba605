/*
 * Compares CSV output with expected text: a small recording in full, a long one against lines
 * built value by value, and one written to a stream whose locale formats numbers differently.
 */
#include "csv_writer.h"

#include <locale>
#include <sstream>

#include "number_text.h"
#include "writers_fixture.h"

namespace emulon::output {
namespace {

using testing::smallRecording;

class CsvWriter : public testing::WrittenFile {};

TEST_F(CsvWriter, WritesHeaderWithTimeUnitAndOneLinePerSampleInVolts) {
    // Volts are counts / 32768 times full scale. On A, with 1 V, -256 counts give -0.0078125; on
    // B, with 2 V, 32767 counts give 1.99993896484375.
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
    EXPECT_TRUE(writeAndRead(writeCsv, recording) == expected);
}

// A locale that groups digits and writes ',' must not reach the numbers.
struct GroupingComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character's value is the group size, so this is the escape for 3 and not the digit "3".
    std::string do_grouping() const override { return "\3"; }
};

TEST(CsvWriterLocale, KeepsThePointAndNoGroupingUnderAnyStreamLocale) {
    Recording recording = smallRecording();
    // Times long enough to be grouped: under this locale 1280000000 would come out as
    // 1.280.000.000.
    recording.times = {-1280000000, 0, 1280000000};
    std::ostringstream out;
    // The locale takes over the new facet and deletes it with its last user.
    out.imbue(std::locale(out.getloc(), new GroupingComma));
    writeCsv(out, recording);
    EXPECT_NE(out.str().find("\n-1280000000,0.5,-2\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\n1280000000,0,0.25\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace emulon::output
