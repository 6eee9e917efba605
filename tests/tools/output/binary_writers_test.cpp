/*
 * Compares the bytes of the two binary formats with expected ones. Both hold the same rows of
 * interleaved little-endian counts; the NPY form puts a padded text header in front, which the
 * tests take apart to find where the data starts.
 */
#include "binary_writers.h"

#include "writers_fixture.h"

namespace emulon::output {
namespace {

using testing::smallRecording;

class BinaryWriters : public testing::WrittenFile {};

// Rows of A then B, each int16 little-endian.
const std::string kRows =
    std::string("\x00\x40\x00\x80", 4) + std::string("\x00\xFF\xFF\x7F", 4) + std::string("\x00\x00\x00\x10", 4);

TEST_F(BinaryWriters, NpyHasVersionOneHeaderAlignedTo64AndRowMajorInt16Data) {
    const std::string file = writeAndRead(writeNpy, smallRecording());
    // The fixed part takes ten bytes, all of which are read by index below.
    ASSERT_GE(file.size(), 10u);
    // The length is passed explicitly because the text contains a zero byte, which would otherwise
    // end it early.
    EXPECT_EQ(file.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    // Bytes 8 and 9 hold the header length, low byte first. Without the casts to unsigned char, a
    // byte of 0x80 or more could turn negative and spoil the sum.
    const std::size_t headerLength =
        static_cast<unsigned char>(file[8]) | static_cast<std::size_t>(static_cast<unsigned char>(file[9])) << 8;
    const std::size_t dataStart = 10 + headerLength;
    EXPECT_EQ(dataStart % 64, 0u);
    ASSERT_EQ(file.size(), dataStart + kRows.size());
    const std::string header = file.substr(10, headerLength);
    EXPECT_EQ(header.rfind("{'descr': '<i2', 'fortran_order': False, 'shape': (3, 2), }", 0), 0u) << header;
    EXPECT_EQ(header.back(), '\n');
    EXPECT_EQ(file.substr(dataStart), kRows);
}

TEST_F(BinaryWriters, RawCountsAreTheRowsAlone) { EXPECT_EQ(writeAndRead(writeRawCounts, smallRecording()), kRows); }

TEST_F(BinaryWriters, LongRecordingsInterleaveAcrossBlocksOneChannelOrTwo) {
    Recording recording = testing::longRecording(100000);
    // Two channels come first because resize() can only drop the second trace; going from one to
    // two would add an empty one.
    for (std::size_t channels : {2u, 1u}) {
        recording.traces.resize(channels);
        std::string expected;
        for (std::size_t i = 0; i < recording.sampleCount(); ++i)
            for (const Trace& trace : recording.traces) {
                // The unsigned copy keeps the bit pattern and makes the shift plain: -2 becomes
                // 0xFFFE, written as FE, then FF.
                const auto value = static_cast<uint16_t>(trace.counts[i]);
                expected += static_cast<char>(value & 0xFF);
                expected += static_cast<char>(value >> 8);
            }
        // Compared inside EXPECT_TRUE so that a failure does not print both long byte strings.
        EXPECT_TRUE(writeAndRead(writeRawCounts, recording) == expected) << channels << " channels";
    }
}

TEST_F(BinaryWriters, EmptyRecordingGivesShapeZeroAndNoData) {
    Recording recording = smallRecording();
    recording.times.clear();
    for (auto& trace : recording.traces) trace.counts.clear();
    const std::string file = writeAndRead(writeNpy, recording);
    EXPECT_NE(file.find("'shape': (0, 2)"), std::string::npos);
    // Without data the file is the header alone, so its padding must bring the whole size to a
    // multiple of 64.
    EXPECT_EQ(file.size() % 64, 0u);
}

}  // namespace
}  // namespace emulon::output
