// Small recording files built in memory for the readers' tests: zips (entries
// stored or deflated by zlib), sigrok sessions, WAV files.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace emulon::testing {

// Builds the bytes of zip, sigrok session and WAV files in strings, so that tests need no
// recordings on disk. The little-endian writers at the bottom serve the zip and WAV headers, and a
// sigrok session is assembled as a list of items that is then zipped. Lengths and checksums follow
// from the data, except that one zip item can be given a false size.
struct ZipItem {
    std::string name;
    std::string data;
    // An item braced with only a name and data is therefore deflated; a third value of false
    // stores it as it is.
    bool deflated = true;
};

// Low byte first, as zip and WAV want it. Bits above the sixteenth are dropped silently.
inline void putU16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void putU32(std::string& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

inline std::string rawDeflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits leave out zlib's own header and checksum, since a zip entry holds the
    // bare deflate stream.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound is large enough for the whole output, so the single deflate call with Z_FINISH
    // completes the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A zip of the items in order. `statedSizeOf`, when set, replaces the size
// the central directory states for the item of that index.
inline std::string zipOf(const std::vector<ZipItem>& items, int lyingItem = -1, uint32_t statedSize = 0) {
    // Headers and bodies go into the file as they come, while the directory grows beside it and is
    // appended at the end.
    std::string file;
    std::string directory;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ZipItem& item = items[i];
        const std::string body = item.deflated ? rawDeflate(item.data) : item.data;
        // Taken over the uncompressed data, whichever way the body is held.
        const auto crc = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size())));
        // Must be read before the local header is appended, because the directory points at that
        // header.
        const auto offset = static_cast<uint32_t>(file.size());
        // The default of -1 matches no item. A false size goes into both headers, while the body
        // and its CRC remain those of the real data.
        const uint32_t size = static_cast<int>(i) == lyingItem ? statedSize : static_cast<uint32_t>(item.data.size());
        // Both headers share most fields in the same order; the central one adds a version in
        // front and, at the end, the comment length, disk, attributes and offset.
        const auto header = [&](std::string& out, bool central) {
            putU32(out, central ? 0x02014b50 : 0x04034b50);
            if (central) putU16(out, 20);
            putU16(out, 20);
            putU16(out, 0);
            // Method 8 is deflate and 0 is stored.
            putU16(out, item.deflated ? 8 : 0);
            putU32(out, 0);  // time and date
            putU32(out, crc);
            putU32(out, static_cast<uint32_t>(body.size()));
            putU32(out, size);
            putU16(out, static_cast<uint32_t>(item.name.size()));
            putU16(out, 0);
            if (central) {
                putU16(out, 0);
                putU16(out, 0);
                putU16(out, 0);
                putU32(out, 0);
                putU32(out, offset);
            }
            out += item.name;
        };
        header(file, false);
        file += body;
        header(directory, true);
    }
    const auto directoryOffset = static_cast<uint32_t>(file.size());
    file += directory;
    putU32(file, 0x06054b50);
    putU16(file, 0);
    putU16(file, 0);
    // The count is written twice: entries on this disk and entries in total.
    putU16(file, static_cast<uint32_t>(items.size()));
    putU16(file, static_cast<uint32_t>(items.size()));
    putU32(file, static_cast<uint32_t>(directory.size()));
    putU32(file, directoryOffset);
    putU16(file, 0);
    return file;
}

// Copies the floats in the host's byte order, four bytes each.
inline std::string bytesOf(const std::vector<float>& values) {
    std::string bytes(values.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// A session of analog channels named names[i], the chunks of each split
// into pieces of `chunkValues` values.
inline std::string sigrokSessionOf(const std::string& rate, const std::vector<std::string>& names,
                                   const std::vector<std::vector<float>>& traces, std::size_t chunkValues = 1000) {
    std::string metadata = "[global]\nsigrok version=0.5.2\n\n[device 1]\n";
    // An empty rate leaves the line out, for a session without a sample rate.
    if (!rate.empty()) metadata += "samplerate=" + rate + "\n";
    metadata += "total analog=" + std::to_string(names.size()) + "\n";
    for (std::size_t i = 0; i < names.size(); ++i) metadata += "analog" + std::to_string(i + 1) + "=" + names[i] + "\n";
    std::vector<ZipItem> items{{"version", "2", false}, {"metadata", metadata, true}};
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const std::vector<float>& trace = traces[i];
        // Parts count from 1 and the last may be short: 1000 values in chunks of 300 give 300,
        // 300, 300 and 100. chunkValues must be above 0 or the loop never advances.
        for (std::size_t first = 0, part = 1; first < trace.size(); first += chunkValues, ++part) {
            const std::vector<float> piece(trace.begin() + first,
                                           trace.begin() + std::min(first + chunkValues, trace.size()));
            items.push_back({"analog-1-" + std::to_string(i + 1) + "-" + std::to_string(part), bytesOf(piece), true});
        }
    }
    return zipOf(items);
}

// A WAV of format `tag` (1 PCM, 3 float) with the frames' bytes as given.
inline std::string wavOf(uint16_t tag, uint16_t bits, uint16_t channels, uint32_t rate, const std::string& frames) {
    std::string file = "RIFF";
    // The header is 44 bytes, and the RIFF size leaves out the first 8. This field lies at offset
    // 4, the block size at 32 and the data size at 40, where tests overwrite them.
    putU32(file, static_cast<uint32_t>(36 + frames.size()));
    file += "WAVEfmt ";
    putU32(file, 16);
    putU16(file, tag);
    putU16(file, channels);
    putU32(file, rate);
    putU32(file, rate * channels * (bits / 8u));
    putU16(file, channels * (bits / 8u));
    putU16(file, bits);
    file += "data";
    putU32(file, static_cast<uint32_t>(frames.size()));
    return file + frames;
}

}  // namespace emulon::testing
