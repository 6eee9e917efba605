// The .sr and WAV writers' own facts; sigrok-cli reads their files back in
// tests/tools/sample_files.
#include "sample_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "writers_fixture.h"

namespace emulon::output {
namespace {

TEST(SampleFiles, RatesAreWholeHertzSpelledAsSigrokSpellsThem) {
    EXPECT_EQ(sigrokRateText(200000), "200 kHz");
    EXPECT_EQ(sigrokRateText(1000000000), "1 GHz");
    EXPECT_EQ(sigrokRateText(50000000), "50 MHz");
    EXPECT_EQ(sigrokRateText(244141), "244141 Hz");
    Recording recording = testing::smallRecording();
    EXPECT_EQ(writtenRate(recording).hertz, 100000000u);
    EXPECT_TRUE(writtenRate(recording).exact);
    recording.intervalSeconds = 4096e-9;
    EXPECT_EQ(writtenRate(recording).hertz, 244141u);
    EXPECT_FALSE(writtenRate(recording).exact);
}

TEST(SampleFiles, AWavHoldsEachChannelAsFloatOfItsFullScale) {
    std::ostringstream out;
    writeWav(out, testing::smallRecording());
    const std::string file = out.str();
    ASSERT_EQ(file.size(), 44u + 3 * 2 * 4);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(file[20], 3);  // IEEE float
    EXPECT_EQ(file[22], 2);  // channels
    float frames[6];
    std::memcpy(frames, file.data() + 44, sizeof frames);
    // Counts over counts per full scale: A's 16384 is +0.5, B's -32768 is -1.
    EXPECT_EQ(frames[0], 0.5f);
    EXPECT_EQ(frames[1], -1.0f);
    EXPECT_EQ(frames[5], 0.125f);
}

}  // namespace
}  // namespace emulon::output
