// WAV files: a RIFF header whose sizes are checked against the file before
// any is used, then the chosen channel's samples, full scale as +-1.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "scenario/timed/timed_recording.h"

namespace emulon::scenario {

namespace {

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;
// The data are read in blocks of about this many bytes.
constexpr std::size_t kBlockBytes = 1024 * 1024;
// With samples of at most 8 bytes this bounds a frame to 1024 * 8 = 8192 bytes, so a block always
// holds at least 128 frames.
constexpr uint16_t kMaxChannels = 1024;
// The size a writer that streams puts in the RIFF and data headers, sigrok's
// among them: the chunk runs to the end of the file.
constexpr uint32_t kSizeToTheEnd = 0xFFFFFFFF;

// The fields of the fmt chunk that decide how samples are decoded. For an extensible header, tag
// ends up holding the format named in the GUID, so later checks see one tag for both header
// styles.
struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

std::string lie(const std::string& what) { return "is a WAV whose header lies: " + what; }

// Decodes one little-endian sample at `at`, which must have bits / 8 readable bytes. The format
// must already have passed readWav's checks: any tag but kFloat is taken as PCM, and any unlisted
// width as the widest. Floats are copied out with memcpy because a sample need not be aligned
// within the block.
double valueOf(const Format& format, const unsigned char* at) {
    if (format.tag == kFloat) {
        if (format.bits == 32) {
            float value = 0.0f;
            std::memcpy(&value, at, sizeof value);
            return value;
        }
        double value = 0.0;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    switch (format.bits) {
        // PCM of 8 bits is unsigned with its zero at 128, unlike the wider widths: 0 gives -1.0,
        // 128 gives 0.0 and 255 gives 0.9921875.
        case 8: return (static_cast<int32_t>(at[0]) - 128) / 128.0;
        case 16: return static_cast<int16_t>(at[0] | (at[1] << 8)) / 32768.0;
        case 24: {
            int32_t value = at[0] | (at[1] << 8) | (at[2] << 16);
            // Extends the sign of a 24-bit value held in 32 bits: 0xFFFFFF is 16777215, less
            // 16777216 gives -1, and 0x800000 gives -8388608, which scales to -1.0.
            if ((value & 0x800000) != 0) value -= 0x1000000;
            return value / 8388608.0;
        }
        default: return static_cast<int32_t>(littleU32(reinterpret_cast<const char*>(at))) / 2147483648.0;
    }
}

}  // namespace

// Works in three stages: walk the chunks for the format and the data's place, settle which channel
// is wanted, then decode that channel block by block. The sample buffer is allocated only after
// every header check has passed.
Outcome<TimedTrace> readWav(ByteSource& bytes, const TraceChoice& choice) {
    const uint64_t size = bytes.size();
    char riff[12];
    if (!bytes.readAt(0, riff, sizeof riff)) return Failure{"is not a complete WAV"};
    // The stored RIFF size leaves out the first 8 bytes, so 36 means the file's content ends at
    // 44. The sum is formed in 64 bits, where a size near 2^32 cannot wrap to a small one.
    const uint64_t riffEnd = littleU32(riff + 4) == kSizeToTheEnd ? size : uint64_t{littleU32(riff + 4)} + 8;
    if (riffEnd > size) {
        return Failure{lie("its RIFF size says " + std::to_string(riffEnd) + " bytes, the file has " +
                           std::to_string(size))};
    }
    Format format;
    bool haveFormat = false;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
    bool haveData = false;
    // The walk stops at the first data chunk, so a fmt chunk is found only if it comes before the
    // data. The loop's bound also keeps riffEnd - body below from wrapping.
    for (uint64_t at = 12; at + 8 <= riffEnd && !haveData;) {
        char header[8];
        if (!bytes.readAt(at, header, sizeof header)) return Failure{"is not a complete WAV"};
        const uint64_t body = at + 8;
        // Only the data chunk may use the open-ended size; in another chunk the same value is
        // taken literally and has to fit.
        const bool toTheEnd = littleU32(header + 4) == kSizeToTheEnd && std::memcmp(header, "data", 4) == 0;
        const uint64_t chunkSize = toTheEnd ? riffEnd - body : littleU32(header + 4);
        if (chunkSize > riffEnd - body) {
            return Failure{lie("its " + std::string(header, 4) + " chunk of " + std::to_string(chunkSize) +
                               " bytes runs past the end of the file")};
        }
        if (std::memcmp(header, "fmt ", 4) == 0) {
            char fields[40] = {};
            if (chunkSize < 16) return Failure{lie("its fmt chunk is " + std::to_string(chunkSize) + " bytes")};
            // 26 bytes reach just past the first two bytes of the GUID, at 24 and 25. An
            // extensible header too short for them keeps its tag and is refused below as an unread
            // format.
            const std::size_t wanted = chunkSize >= 26 ? 26 : 16;
            if (!bytes.readAt(body, fields, wanted)) return Failure{"is not a complete WAV"};
            format.tag = littleU16(fields);
            format.channels = littleU16(fields + 2);
            format.rate = littleU32(fields + 4);
            format.blockAlign = littleU16(fields + 12);
            format.bits = littleU16(fields + 14);
            // The extensible header names the true format in its GUID's first two bytes.
            if (format.tag == kExtensible && wanted == 26) format.tag = littleU16(fields + 24);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            dataOffset = body;
            dataSize = chunkSize;
            haveData = true;
        }
        // Chunks are padded to an even length and the pad byte is not counted in the size: a
        // 5-byte chunk whose body is at 20 is followed by a header at 26. Each step moves at least
        // 8 bytes, so even empty chunks cannot stall the walk.
        at = body + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat) return Failure{"is a WAV with no fmt chunk"};
    if (!haveData) return Failure{"is a WAV with no data chunk"};
    const bool pcm = format.tag == kPcm &&
                     (format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32);
    const bool floating = format.tag == kFloat && (format.bits == 32 || format.bits == 64);
    if (!pcm && !floating) {
        return Failure{"is a WAV of format " + std::to_string(format.tag) + " with " + std::to_string(format.bits) +
                       " bits (PCM of 8, 16, 24 or 32 bits and IEEE float of 32 or 64 are read)"};
    }
    if (format.channels == 0 || format.channels > kMaxChannels) {
        return Failure{lie("it has " + std::to_string(format.channels) + " channels")};
    }
    if (format.rate == 0) return Failure{lie("its sample rate is 0")};
    // Nonzero and at most 8192 after the checks above, so the divisions by it below are defined.
    // Two channels of 16 bits give 4 bytes.
    const uint32_t frameBytes = uint32_t{format.channels} * (format.bits / 8u);
    if (format.blockAlign != frameBytes) {
        return Failure{lie("a frame of " + std::to_string(format.channels) + " channels of " +
                           std::to_string(format.bits) + " bits is " + std::to_string(frameBytes) +
                           " bytes, not its block size " + std::to_string(format.blockAlign))};
    }
    if (dataSize % frameBytes != 0) {
        return Failure{lie("its data chunk of " + std::to_string(dataSize) + " bytes is not a whole number of " +
                           std::to_string(frameBytes) + "-byte frames")};
    }
    std::vector<std::string> names;
    for (uint32_t c = 1; c <= format.channels; ++c) names.push_back(std::to_string(c));
    uint32_t channel = 0;
    if (!choice.name.empty()) {
        // A WAV's channels have numbers only; "2" names the second.
        bool found = false;
        // The match is on exact text, so "2" finds the second channel and "02" finds none. A name
        // takes precedence over a number; with neither, channel stays 0, the first.
        for (uint32_t c = 0; c < names.size() && !found; ++c) {
            if (names[c] == choice.name) channel = c, found = true;
        }
        if (!found) return Failure{missingTrace(choice, names)};
    } else if (choice.number != 0) {
        if (choice.number < 1 || static_cast<uint32_t>(choice.number) > format.channels) {
            return Failure{missingTrace(choice, names)};
        }
        channel = static_cast<uint32_t>(choice.number - 1);
    }
    const std::string label = traceLabel(names[channel]);
    const uint64_t frames = dataSize / frameBytes;
    // Checked before the resize, so that a long file is refused instead of allocated.
    if (frames > kMaxTimedSamples) {
        return Failure{label + " holds " + std::to_string(frames) + " samples, more than " +
                       std::to_string(kMaxTimedSamples)};
    }
    TimedTrace trace{"WAV", names[channel], static_cast<double>(format.rate), {}};
    trace.samples.resize(static_cast<std::size_t>(frames));
    // Frames of 4 bytes give 262144 frames per block. Blocks hold whole frames, so no sample is
    // split between two reads.
    const std::size_t framesPerBlock = std::max<std::size_t>(1, kBlockBytes / frameBytes);
    std::vector<unsigned char> block(framesPerBlock * frameBytes);
    const uint32_t sampleBytes = format.bits / 8u;
    for (uint64_t first = 0; first < frames; first += framesPerBlock) {
        // The last block is usually shorter, and asking for a full one there could read past the
        // data.
        const auto count = static_cast<std::size_t>(std::min<uint64_t>(framesPerBlock, frames - first));
        if (!bytes.readAt(dataOffset + first * frameBytes, reinterpret_cast<char*>(block.data()),
                          count * frameBytes)) {
            return Failure{"could not be read to its end"};
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Picks the channel's sample out of interleaved frames: for the second of two 16-bit
            // channels, frame 3 is at 3 * 4 + 1 * 2 = 14. A NaN fails the comparison below and so
            // reaches the isnan test.
            const double value = valueOf(format, block.data() + i * frameBytes + channel * sampleBytes);
            // A double beyond single precision would become infinite.
            trace.samples[first + i] = std::fabs(value) <= std::numeric_limits<float>::max()
                                           ? static_cast<float>(value)
                                           : (std::isnan(value) ? std::numeric_limits<float>::quiet_NaN()
                                                                : std::numeric_limits<float>::infinity());
        }
    }
    const std::string problem = sampleProblem(trace.samples);
    if (!problem.empty()) return Failure{label + ": " + problem};
    return trace;
}

}  // namespace emulon::scenario
