#include "binary_writers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace emulon::output {

namespace {

bool hostIsLittleEndian() {
    const uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

void write(std::ostream& out, const int16_t* values, std::size_t count) {
    out.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(count * sizeof(int16_t)));
}

// Rows go out in blocks of this many values, so that a long recording costs
// a few large writes and a buffer of fixed size.
constexpr std::size_t kBlockValues = 1 << 16;

void writeRows(std::ostream& out, const Recording& recording) {
    const std::size_t samples = recording.sampleCount();
    const std::size_t channels = recording.traces.size();
    const bool little = hostIsLittleEndian();
    // One channel on a little-endian host: the counts are the rows already.
    if (channels == 1 && little) {
        write(out, recording.traces.front().counts.data(), samples);
        return;
    }
    if (channels == 0) return;
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, kBlockValues / channels);
    SampleBuffer<int16_t> block(std::min(samples, rowsPerBlock) * channels);
    for (std::size_t first = 0; first < samples; first += rowsPerBlock) {
        const std::size_t rows = std::min(samples - first, rowsPerBlock);
        for (std::size_t c = 0; c < channels; ++c) {
            const int16_t* counts = recording.traces[c].counts.data() + first;
            for (std::size_t r = 0; r < rows; ++r) block[r * channels + c] = counts[r];
        }
        if (!little)
            for (std::size_t v = 0; v < rows * channels; ++v) {
                const auto value = static_cast<uint16_t>(block[v]);
                block[v] = static_cast<int16_t>(static_cast<uint16_t>(value >> 8 | value << 8));
            }
        write(out, block.data(), rows * channels);
    }
}

}  // namespace

void writeNpyHeader(std::ostream& out, std::size_t samples, std::size_t channels) {
    std::string header = "{'descr': '<i2', 'fortran_order': False, 'shape': (" + std::to_string(samples) + ", " +
                         std::to_string(channels) + "), }";
    // Magic, version, header length, and a header padded with spaces and
    // ended by a newline so that the data start at a multiple of 64 bytes.
    constexpr std::size_t kPreamble = 10;
    const std::size_t total = (kPreamble + header.size() + 1 + 63) / 64 * 64;
    header.append(total - kPreamble - header.size() - 1, ' ');
    header.push_back('\n');
    const auto length = static_cast<uint16_t>(header.size());
    out.write("\x93NUMPY\x01\x00", 8);
    out.put(static_cast<char>(length & 0xFF));
    out.put(static_cast<char>(length >> 8));
    out << header;
}

void writeNpy(std::ostream& out, const Recording& recording) {
    writeNpyHeader(out, recording.sampleCount(), recording.traces.size());
    writeRows(out, recording);
}

void writeRawCounts(std::ostream& out, const Recording& recording) { writeRows(out, recording); }

}  // namespace emulon::output
