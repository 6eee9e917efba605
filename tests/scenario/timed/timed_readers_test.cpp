// The readers of timed recordings, on files built here: every format and
// trace choice, and a table of bad files with their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scenario/timed/timed_recording.h"
#include "scenario/timed/zip_archive.h"
#include "scenario/timed/capture_bytes.h"

namespace emulon::scenario {
namespace {

using testing::bytesOf;
using testing::sigrokSessionOf;
using testing::wavOf;
using testing::zipOf;

// Recordings are built in memory and passed through the one reading function, which recognises the
// format from the bytes and returns the chosen trace or a refusal. The good files check the
// samples, the rate and the choice of trace for sigrok sessions, WAV and CSV. The bad ones sit in
// a table that pairs each file with the text its refusal must contain. The last test goes below
// that function, to the zip directory and the extraction of a single entry.
Outcome<TimedTrace> read(const std::string& bytes, const TraceChoice& choice = {}) {
    MemoryBytes source(bytes);
    return readTimedRecording(source, choice);
}

// Counts up from -3 in equal steps: -3, -2.75, -2.5 with the default. Steps that are binary
// fractions stay exact in a float, so samples can be compared for equality.
std::vector<float> ramp(std::size_t count, float step = 0.25f) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<float>(i) * step - 3.0f;
    return values;
}

TEST(TimedReaders, ASigrokSessionGivesTheChosenTraceWithItsChunksJoinedInOrder) {
    const std::vector<float> a0 = ramp(2500);
    const std::vector<float> a1 = ramp(2500, -0.5f);
    // Chunks of 1000 values: parts 1 to 3, listed here as 3, 1, 2.
    std::vector<testing::ZipItem> items{{"version", "2", false},
                                        {"metadata", "[device 1]\nsamplerate=50 MHz\nanalog1=A0\nanalog2=SDA\n", true}};
    // A reader that joined the chunks in directory order would begin with value 2000 instead of 0.
    for (int part : {3, 1, 2}) {
        for (int trace = 1; trace <= 2; ++trace) {
            const std::vector<float>& values = trace == 1 ? a0 : a1;
            // Part 3 would run from 2000 to 3000 but stops at the 2500 values there are, so it is
            // a short last chunk.
            const std::vector<float> piece(values.begin() + (part - 1) * 1000,
                                           values.begin() + std::min<std::size_t>(part * 1000, values.size()));
            items.push_back({"analog-1-" + std::to_string(trace) + "-" + std::to_string(part), bytesOf(piece), true});
        }
    }
    const std::string file = zipOf(items);
    // With no choice given, the first trace is read.
    const Outcome<TimedTrace> first = read(file);
    ASSERT_TRUE(first) << first.reason();
    EXPECT_EQ(first->format, "sigrok session");
    EXPECT_EQ(first->traceName, "A0");
    EXPECT_EQ(first->sampleRate, 50e6);
    EXPECT_EQ(first->samples, a0);
    // A choice is a name or a number. An empty name leaves it to the number, which counts from 1,
    // and 0 means that no number is given.
    EXPECT_EQ(read(file, {"SDA", 0})->samples, a1);
    EXPECT_EQ(read(file, {"", 2})->traceName, "SDA");
}

// With logic probes the analog numbering follows them, as sigrok writes it.
TEST(TimedReaders, ASigrokSessionWithLogicProbesNumbersItsAnalogTracesAfterThem) {
    // Eight probes take the numbers 1 to 8, so the only analog trace is number 9 both in the
    // metadata and in its entry's name, analog-1-9-1.
    const std::string metadata = "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
                                 "total probes=8\nsamplerate=500 kHz\ntotal analog=1\nprobe1=D0\nunitsize=1\nanalog9=A0\n";
    // The logic data lies in the same session and must not be taken for samples.
    const std::string file = zipOf({{"version", "2", false},
                                    {"metadata", metadata},
                                    {"logic-1-1", std::string(8, '\x01')},
                                    {"analog-1-9-1", bytesOf({1.0f, 2.0f, 3.0f})}});
    const Outcome<TimedTrace> trace = read(file);
    ASSERT_TRUE(trace) << trace.reason();
    EXPECT_EQ(trace->sampleRate, 500e3);
    // The default choice finds the trace although its number is 9, not 1.
    EXPECT_EQ(trace->samples, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

// The expected value belongs to the second channel; the first is silent in each case.
struct WavCase {
    uint16_t tag;
    uint16_t bits;
    std::string frame;  // two channels, one frame; the second channel read
    float expected;
};

TEST(TimedReaders, AWavOfEveryFormatGivesItsChosenChannelWithFullScaleAsOne) {
    const auto twoChannels = [](const std::string& left, const std::string& right) { return left + right; };
    // The host's own bytes of -0.5 serve as the 64-bit sample.
    double minusHalf = -0.5;
    std::string doubleBytes(8, '\0');
    std::memcpy(doubleBytes.data(), &minusHalf, 8);
    // 8-bit samples are unsigned around 0x80: 0xC0 is 64 above it, and 64 / 128 is 0.5. Wider ones
    // are signed with the low byte first: 0xC000 is -16384, and divided by 32768 gives -0.5;
    // 0x400000 of 0x800000 is 0.5; 0x80000000 is the lowest value, -1. Strings that contain zero
    // bytes need their length stated, or they would end at the first one.
    const WavCase cases[] = {
        {1, 8, twoChannels("\x80", "\xC0"), 0.5f},
        {1, 16, twoChannels(std::string("\0\0", 2), std::string("\0\xC0", 2)), -0.5f},
        {1, 24, twoChannels(std::string("\0\0\0", 3), std::string("\0\0\x40", 3)), 0.5f},
        {1, 32, twoChannels(std::string(4, '\0'), std::string("\0\0\0\x80", 4)), -1.0f},
        {3, 32, twoChannels(std::string(4, '\0'), bytesOf({0.125f})), 0.125f},
        {3, 64, twoChannels(std::string(8, '\0'), doubleBytes), -0.5f},
    };
    for (const WavCase& c : cases) {
        // The frame is written twice, so a reader with the wrong stride would return a different
        // second sample.
        const std::string file = wavOf(c.tag, c.bits, 2, 44100, c.frame + c.frame);
        const Outcome<TimedTrace> trace = read(file, {"", 2});
        ASSERT_TRUE(trace) << c.bits << ": " << trace.reason();
        EXPECT_EQ(trace->format, "WAV");
        EXPECT_EQ(trace->sampleRate, 44100.0);
        EXPECT_EQ(trace->samples, (std::vector<float>{c.expected, c.expected})) << c.tag << "/" << c.bits;
        EXPECT_EQ(read(file)->samples[0], 0.0f) << "the first channel by default";
    }
    // A writer that streams (sigrok's) states both sizes as 0xFFFFFFFF: to the end of the file.
    std::string streamed = wavOf(3, 32, 1, 1000, bytesOf({0.25f, -0.5f, 1.0f}));
    // Offset 4 is the RIFF size and 40 the data size in the header that wavOf writes.
    for (std::size_t at : {std::size_t{4}, std::size_t{40}}) streamed.replace(at, 4, "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(read(streamed)->samples, (std::vector<float>{0.25f, -0.5f, 1.0f}));
}

TEST(TimedReaders, ACsvExportGivesItsColumnWithTheMedianStepAsRate) {
    // The file mixes a comment, a row of names, a row of units and CRLF line ends. The steps are
    // 0.0001 s, with one slightly shorter and one slightly longer, so the median gives 10000 Hz.
    // The last row has a time but no values and is dropped; an empty cell with data after it is
    // refused, as the table of bad files shows.
    const std::string file =
        "# exported by a benchtop scope\nTime,CH1,CH2\r\ns,V,V\r\n-0.0010,1.5,-2\r\n-0.0009,1.25,-2.5\r\n"
        "-0.00080001,1,-3\r\n-0.0007,0.5,-3.5\r\n-0.0006,,\r\n";
    const Outcome<TimedTrace> trace = read(file, {"CH2", 0});
    ASSERT_TRUE(trace) << trace.reason();
    EXPECT_EQ(trace->format, "CSV");
    EXPECT_EQ(trace->samples, (std::vector<float>{-2.0f, -2.5f, -3.0f, -3.5f}));
    EXPECT_NEAR(trace->sampleRate, 10000.0, 1.0);
    // The time column is no trace, so the default is the column after it.
    EXPECT_EQ(read(file)->traceName, "CH1");
    // sigrok writes ';' comments; a file without names has numbered columns.
    EXPECT_EQ(read("; from sigrok\n0,1\n1,2\n2,3\n", {"1", 0})->samples, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

// The choice matters only for the rows that ask for a missing trace; the others leave it empty and
// read the first one.
struct BadFile {
    const char* what;
    std::string bytes;
    TraceChoice choice;
    std::string reason;
};

// XOR with a value other than 0 changes the byte whatever it was. The position must lie inside the
// string.
std::string withByteChanged(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

// Each file is wrong in one respect and otherwise well formed, so that the refusal can only come
// from the check the row names.
std::vector<BadFile> badFiles() {
    // Cut in half, it loses the end record, which stands last in a zip and leads to the directory.
    // Whole, it serves the rows that ask for a trace that does not exist.
    const std::string good = sigrokSessionOf("1 MHz", {"A0", "A1"}, {ramp(100), ramp(100)});
    // Stored, not deflated, so a changed byte damages a sample and nothing else. In a deflated
    // entry the same change could break the stream before the CRC is compared.
    const std::string stored =
        zipOf({{"version", "2", false}, {"metadata", "[device 1]\nsamplerate=1 kHz\nanalog1=A0\n", false},
               {"analog-1-1-1", bytesOf(ramp(50)), false}});
    // Names one trace, A0, for the rows that supply their own chunks.
    const std::string meta = "[device 1]\nsamplerate=1 kHz\nanalog1=A0\n";
    // The damaged byte is found from the entry's name in the local header: 12 for the name, then
    // 40 into the data. For too many samples, the second chunk states 67108864 bytes, or 16777216
    // floats, which with the first chunk's 8 makes 16777224. Setting byte 41 to 3 turns a data
    // size of 8 into 8 + 3 * 256 = 776. The uneven times have steps of 1, 1, 1.5 and 1 s, whose
    // median is 1. In the last row two samples lie 3e23 s apart, so the rate is 1 / 3e23.
    std::vector<BadFile> cases{
        {"a truncated zip", good.substr(0, good.size() / 2), {}, "is not a complete zip: its central directory has no end (a truncated file?)"},
        {"a bad CRC", withByteChanged(stored, stored.find("analog-1-1-1") + 12 + 40), {},
         "trace \"A0\": entry \"analog-1-1-1\" fails its CRC-32 check (a damaged file)"},
        {"an entry inflating beyond what its directory states",
         zipOf({{"version", "2", false}, {"metadata", meta}, {"analog-1-1-1", std::string(400000, '\0')}}, 2, 4000), {},
         "trace \"A0\": entry \"analog-1-1-1\" inflates to more than the 4000 bytes its directory states"},
        {"no samplerate", sigrokSessionOf("", {"A0"}, {ramp(4)}), {}, "is a sigrok session with no samplerate in its metadata"},
        {"no analog trace", zipOf({{"version", "2", false}, {"metadata", "[device 1]\nsamplerate=1 kHz\n"}}), {},
         "is a sigrok session with no analog trace"},
        {"logic channels only",
         zipOf({{"version", "2", false}, {"metadata", "[device 1]\nsamplerate=1 kHz\ncapturefile=logic-1\ntotal probes=8\nprobe1=D0\n"},
                {"logic-1-1", "\x01\x02"}}), {}, "is a sigrok session of logic channels only (no analog trace)"},
        {"an unknown trace name", good, {"A7", 0}, "has no trace \"A7\" (its traces: \"A0\", \"A1\")"},
        {"an unknown trace number", good, {"", 3}, "has no trace 3 (it has 2 traces: \"A0\", \"A1\")"},
        {"a NaN", sigrokSessionOf("1 kHz", {"A0"}, {{1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()}}), {},
         "trace \"A0\": sample 3 is NaN"},
        {"too many samples",
         zipOf({{"version", "2", false}, {"metadata", meta}, {"analog-1-1-1", bytesOf(ramp(8))},
                {"analog-1-1-2", bytesOf(ramp(8))}}, 3, 67108864), {},
         "trace \"A0\" holds 16777224 samples, more than 16777216"},
        {"a WAV whose RIFF size lies", withByteChanged(wavOf(1, 16, 1, 8000, std::string(8, '\0')), 5), {},
         "is a WAV whose header lies: its RIFF size says"},
        {"a WAV whose data size lies", [] { std::string w = wavOf(1, 16, 1, 8000, std::string(8, '\0')); w[41] = 3; return w; }(),
         {}, "is a WAV whose header lies: its data chunk of 776 bytes runs past the end of the file"},
        {"a WAV whose block size lies",
         [] { std::string w = wavOf(1, 16, 2, 8000, std::string(8, '\0')); w[32] = 3; return w; }(), {},
         "is a WAV whose header lies: a frame of 2 channels of 16 bits is 4 bytes, not its block size 3"},
        {"a WAV with an infinite value", wavOf(3, 32, 1, 8000, bytesOf({0.5f, std::numeric_limits<float>::infinity()})), {},
         "trace \"1\": sample 2 is infinite"},
        {"a WAV of 12 bits", wavOf(1, 12, 1, 8000, std::string(4, '\0')), {}, "is a WAV of format 1 with 12 bits"},
        {"a CSV with a word among numbers", "t,v\n0,1\n1,2\n2,abc\n", {}, "trace \"v\": line 4, column 2: \"abc\" is not a number"},
        {"a CSV with an empty cell", "t,v\n0,1\n1,\n2,3\n", {}, "trace \"v\": line 3, column 2 is empty"},
        {"a CSV with an uneven time", "t,v\n0,1\n1,2\n2,3\n3.5,4\n4.5,5\n", {},
         "has an uneven time column: line 5 is 1.5 s after the one before, more than 1 % from the median step of 1 s"},
        {"a CSV with one row", "t,v\n0,1\n", {}, "trace \"v\" holds 1 row, fewer than 2"},
        {"a CSV naming no such column", "t,v,w\n0,1,1\n1,2,2\n", {"x", 0}, "has no trace \"x\" (its traces: \"v\", \"w\")"},
        {"a CSV with an infinite value", "t,v\n0,1\n1,1e39\n", {}, "line 3, column 2: \"1e39\" is not a finite single-precision value"},
        {"nothing", "", {}, "is not a capture"},
        {"a rate no instrument has", "t,v\n-3e23,0\n98,0.4\n", {}, "has a sample rate of 3.33333e-24 Hz, outside 0.001 Hz to 100 GHz"},
    };
    return cases;
}

TEST(TimedReaders, RefuseEveryBadFileSayingWhatIsWrong) {
    for (const BadFile& bad : badFiles()) {
        // A refusal must come back as a failed outcome; the reader is not expected to throw.
        const Outcome<TimedTrace> trace = read(bad.bytes, bad.choice);
        EXPECT_FALSE(trace) << bad.what;
        // Searches for the text anywhere in the message, so a row may leave out a prefix or an
        // ending.
        EXPECT_NE(trace.reason().find(bad.reason), std::string::npos) << bad.what << ": " << trace.reason();
    }
}

// A real bomb: 65 MiB of zeros deflate to some 65 KB; the directory's true
// size is refused before anything is inflated.
TEST(TimedReaders, RefuseAZipBombBeforeInflatingIt) {
    const std::string file = zipOf({{"version", "2", false},
                                    {"metadata", "[device 1]\nsamplerate=1 kHz\nanalog1=A0\n"},
                                    {"analog-1-1-1", std::string(std::size_t{65} << 20, '\0')}});
    // Shows that the zeros really were compressed, so the file's own size gives no hint of what it
    // holds.
    EXPECT_LT(file.size(), std::size_t{1} << 20);
    MemoryBytes source(file);
    // Reading the directory succeeds, as nothing in it is false; the refusal belongs to the
    // extraction.
    const Outcome<std::vector<ZipEntry>> entries = readZipDirectory(source);
    ASSERT_TRUE(entries) << entries.reason();
    // Far too small for the entry on purpose: the size has to be refused before a byte is written
    // here.
    std::vector<char> out(16);
    // Index 2 is the analog chunk, the entries being listed in the order they were zipped.
    const Outcome<bool> extracted = extractZipEntry(source, (*entries)[2], out.data());
    // 65 MiB is 68157440 bytes, and the limit of 67108864 is 64 MiB.
    EXPECT_NE(extracted.reason().find("inflates to 68157440 bytes, more than the 67108864 read (a zip bomb?)"),
              std::string::npos)
        << extracted.reason();
}

}  // namespace
}  // namespace emulon::scenario
