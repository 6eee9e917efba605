/*
 * Encodes a recording as a sigrok session or a float WAV. Both writers take their whole-number
 * rate from writtenRate and their sample bytes from putFloat, but the session holds volts, one
 * trace after another, while the WAV holds range fractions, interleaved by frame. Each works
 * through the samples in bounded blocks, so memory does not grow with the full encoded size. The
 * session goes through a ZipWriter and is complete once that is finished.
 */
#include "sample_files.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "little_endian.h"
#include "zip_writer.h"

namespace emulon::output {

namespace {

// Values per chunk entry of a session, as sigrok splits large captures.
constexpr std::size_t kChunkValues = 1 << 20;

// float32 little-endian, whatever the host.
void putFloat(std::string& out, float value) {
    uint32_t bits = 0;
    // Copies the bit pattern rather than converting the value: 1.0f becomes 0x3F800000, written as
    // the bytes 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    putU32(out, bits);
}

}  // namespace

WrittenRate writtenRate(const Recording& recording) {
    const double rate = recording.intervalSeconds > 0.0 ? 1.0 / recording.intervalSeconds : 0.0;
    const double whole = std::round(rate);
    // An interval of whole nanoseconds gives a rate within rounding of a whole number.
    const bool exact = std::fabs(rate - whole) <= 1e-9 * rate;
    // At least 1 Hz, also for a recording without an interval: a rate of 0 would divide by every
    // unit in sigrokRateText and read "0 GHz".
    return {static_cast<uint64_t>(whole < 1.0 ? 1.0 : whole), exact};
}

std::string sigrokRateText(uint64_t hertz) {
    // The largest unit that divides the rate evenly is used, so no fraction is needed: 1500000
    // becomes "1500 kHz", not "1.5 MHz".
    if (hertz % 1000000000 == 0) return std::to_string(hertz / 1000000000) + " GHz";
    if (hertz % 1000000 == 0) return std::to_string(hertz / 1000000) + " MHz";
    if (hertz % 1000 == 0) return std::to_string(hertz / 1000) + " kHz";
    return std::to_string(hertz) + " Hz";
}

void writeSigrokSession(std::ostream& out, const Recording& recording) {
    ZipWriter zip(out);
    zip.add("version", "2", false);
    std::string metadata = "[global]\nsigrok version=0.5.2\n\n[device 1]\n";
    metadata += "samplerate=" + sigrokRateText(writtenRate(recording).hertz) + "\n";
    metadata += "total analog=" + std::to_string(recording.traces.size()) + "\n";
    // Channels count from 1, and the same t + 1 goes into the chunk names below, which ties each
    // name to its data.
    for (std::size_t t = 0; t < recording.traces.size(); ++t)
        metadata += "analog" + std::to_string(t + 1) + "=" + std::string(1, recording.traces[t].name) + "\n";
    zip.add("metadata", metadata, true);
    const std::size_t count = recording.sampleCount();
    std::string chunk;
    for (std::size_t t = 0; t < recording.traces.size(); ++t) {
        const Trace& trace = recording.traces[t];
        // The test on part gives a trace without samples one empty entry. With 1048577 samples,
        // part 1 holds 1048576 values and part 2 the last one.
        for (std::size_t first = 0, part = 1; first < count || part == 1; first += kChunkValues, ++part) {
            const std::size_t end = std::min(first + kChunkValues, count);
            chunk.clear();
            for (std::size_t i = first; i < end; ++i) putFloat(chunk, static_cast<float>(recording.volts(trace, i)));
            zip.add("analog-1-" + std::to_string(t + 1) + "-" + std::to_string(part), chunk, true);
            if (end >= count) break;
        }
    }
    zip.finish();
}

void writeWav(std::ostream& out, const Recording& recording) {
    const std::size_t channels = recording.traces.size();
    const std::size_t count = recording.sampleCount();
    const uint64_t dataBytes = uint64_t{count} * channels * 4;
    // The size is computed in 64 bits so that this test sees it unwrapped; the 44 leaves room for
    // the header in the 32-bit RIFF size. Both refusals come before the first write, so they leave
    // the stream untouched.
    if (channels == 0 || channels > 0xFFFF || dataBytes > 0xFFFFFFFFu - 44)
        throw std::runtime_error("a WAV holds 1 to 65535 channels and less than 4 GiB");
    const uint64_t rate = writtenRate(recording).hertz;
    if (rate > 0xFFFFFFFFu) throw std::runtime_error("a WAV's sample rate is below 4.3 GHz");
    std::string header = "RIFF";
    // Counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of the data
    // chunk's header, then the samples. Two channels of 1000 samples give 8000 data bytes and 8036
    // here.
    putU32(header, static_cast<uint32_t>(36 + dataBytes));
    header += "WAVEfmt ";
    putU32(header, 16);
    putU16(header, 3);  // IEEE float
    putU16(header, static_cast<uint32_t>(channels));
    putU32(header, static_cast<uint32_t>(rate));
    putU32(header, static_cast<uint32_t>(rate * channels * 4));
    putU16(header, static_cast<uint32_t>(channels * 4));
    putU16(header, 32);
    header += "data";
    putU32(header, static_cast<uint32_t>(dataBytes));
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::string frames;
    constexpr std::size_t kFramesPerWrite = 1 << 14;
    for (std::size_t first = 0; first < count; first += kFramesPerWrite) {
        frames.clear();
        // A frame is one sample of each trace in turn. The count comes from the first trace, so
        // the others must hold at least as many samples.
        for (std::size_t i = first; i < std::min(first + kFramesPerWrite, count); ++i) {
            // The range's full scale is +-1: counts over counts per full scale.
            for (const Trace& trace : recording.traces)
                putFloat(frames, static_cast<float>(trace.counts[i] / recording.countsPerFullScale));
        }
        out.write(frames.data(), static_cast<std::streamsize>(frames.size()));
    }
}

}  // namespace emulon::output
