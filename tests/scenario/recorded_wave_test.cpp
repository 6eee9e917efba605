#include "scenario/recorded_wave.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace emulon::scenario {
namespace {

TEST(RecordedWave, SkipsCommentsAndBlankLinesAndTakesEveryLineEnding) {
    const Outcome<std::vector<float>> result = parseRecordedWave("# volts\r\n1.25\r\n  -2e-3  \n\n\t# more\n+0.5\n7");
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(*result, (std::vector<float>{1.25f, -0.002f, 0.5f, 7.0f}));
}

struct BadRecording {
    const char* text;
    const char* reason;
};

class RecordedWaveRefusal : public ::testing::TestWithParam<BadRecording> {};

TEST_P(RecordedWaveRefusal, NamesTheLine) {
    const Outcome<std::vector<float>> result = parseRecordedWave(GetParam().text);
    EXPECT_FALSE(result);
    EXPECT_NE(result.reason().find(GetParam().reason), std::string::npos) << result.reason();
}

const BadRecording kBadRecordings[] = {
    {"", "holds no value"},
    {"# only a comment\n\n", "holds no value"},
    {"1\n2\n1.5 V\n", "line 3: \"1.5 V\" is not a number of volts"},
    {"1\n0,5\n", "line 2: \"0,5\" is not a number"},
    {"1 2\n", "line 1: \"1 2\" is not a number"},
    {"inf\n", "line 1: \"inf\" is not a finite single-precision value"},
    {"nan\n", "is not a finite"},
    {"1e39\n", "is not a finite"},
    {"1\n\x01\n", "line 2: \"\\u0001\" is not a number"},
    // Out of double's range or only of single's: the same reason.
    {"1e400\n", "line 1: \"1e400\" is not a finite single-precision value"},
    {"-1e400\n", "\"-1e400\" is not a finite"},
    // A file that is not text: its first word is quoted, at most 40 bytes of it.
    {"root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1\n", "line 1: \"root:x:0:0:root:/root:/bin/bash\" is not"},
    {"0.5 volts and more words\n", "line 1: \"0.5 volts\" is not a number"},
    {"0123456789012345678901234567890123456789012345 x\n", "\"0123456789012345678901234567890123456789...\" is not"},
};

INSTANTIATE_TEST_SUITE_P(Texts, RecordedWaveRefusal, ::testing::ValuesIn(kBadRecordings));

// Nine significant digits read back every single exactly, the largest too,
// though its nine-digit form lies just above it; only what rounds beyond it is refused.
TEST(RecordedWave, ReadsTheLargestSingleFromItsNineDigitForm) {
    const float largest = std::numeric_limits<float>::max();
    EXPECT_EQ(*parseRecordedWave("3.40282347e+38\n-3.40282347e+38\n"), (std::vector<float>{largest, -largest}));
    EXPECT_NE(parseRecordedWave("3.4028236e38\n").reason().find("is not a finite"), std::string::npos);
}

// Editors on Windows begin a text with a byte order mark.
TEST(RecordedWave, SkipsAByteOrderMarkAtTheStartOnly) {
    EXPECT_EQ(*parseRecordedWave("\xEF\xBB\xBF" "0.1\n0.2\n"), (std::vector<float>{0.1f, 0.2f}));
    EXPECT_NE(parseRecordedWave("0.1\n\xEF\xBB\xBF" "0.2\n").reason().find("line 2"), std::string::npos);
}

TEST(RecordedWave, HoldsAtMostTheLimitOfValues) {
    EXPECT_EQ(kMaxRecordedValues, 16777216);
    std::string text;
    text.reserve(static_cast<std::size_t>(kMaxRecordedValues) * 2 + 2);
    for (int32_t i = 0; i < kMaxRecordedValues; ++i) text += "1\n";
    EXPECT_EQ(parseRecordedWave(text)->size(), static_cast<std::size_t>(kMaxRecordedValues));
    text += "# comments do not count\n";
    EXPECT_TRUE(parseRecordedWave(text));
    text += "2\n";
    const Outcome<std::vector<float>> tooLong = parseRecordedWave(text);
    EXPECT_FALSE(tooLong);
    const std::string expected = "line " + std::to_string(kMaxRecordedValues + 2) + ": more than " +
                                 std::to_string(kMaxRecordedValues) + " values";
    EXPECT_NE(tooLong.reason().find(expected), std::string::npos) << tooLong.reason();
}

}  // namespace
}  // namespace emulon::scenario
