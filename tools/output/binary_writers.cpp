#include "binary_writers.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace emulon::output {

namespace {

// Rows are assembled in a buffer so that a long recording costs one write per
// block rather than one per value.
void writeRows(std::ostream& out, const Recording& recording) {
    constexpr std::size_t kRowsPerBlock = 4096;
    std::vector<char> block;
    const std::size_t samples = recording.sampleCount();
    for (std::size_t first = 0; first < samples; first += kRowsPerBlock) {
        const std::size_t end = std::min(samples, first + kRowsPerBlock);
        block.clear();
        for (std::size_t i = first; i < end; ++i)
            for (const Trace& trace : recording.traces) {
                const auto value = static_cast<uint16_t>(trace.counts[i]);
                block.push_back(static_cast<char>(value & 0xFF));
                block.push_back(static_cast<char>(value >> 8));
            }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

}  // namespace

void writeNpy(std::ostream& out, const Recording& recording) {
    std::string header = "{'descr': '<i2', 'fortran_order': False, 'shape': (" +
                         std::to_string(recording.sampleCount()) + ", " + std::to_string(recording.traces.size()) +
                         "), }";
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
    writeRows(out, recording);
}

void writeRawCounts(std::ostream& out, const Recording& recording) { writeRows(out, recording); }

}  // namespace emulon::output
