/*
 * Builds a zip archive on a stream that is never sought back. Each add compresses or copies the
 * entry in memory, so its sizes and checksum are known before its header goes out, and it appends
 * a matching record to the directory kept in memory. The running byte count supplies the offsets
 * in those records. finish must be called once, after the last add, to write the directory and the
 * end record that locates it.
 */
#include "zip_writer.h"

#include <zlib.h>

#include <stdexcept>

#include "little_endian.h"

namespace emulon::output {

namespace {

std::string rawDeflate(std::string_view data) {
    z_stream stream{};
    // Negative window bits select a bare deflate stream without zlib's own header and checksum, as
    // zip entries require.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib cannot start deflating");
    // Room for the worst case lets a single Z_FINISH call complete the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Released before the status is tested, so the throw leaks nothing.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("zlib could not deflate an entry");
    return out;
}

// The zip's fixed date, 1 January 1980: the files say nothing of when they were made.
constexpr uint32_t kDosDate = (0u << 9) | (1u << 5) | 1u;

}  // namespace

void ZipWriter::add(const std::string& name, std::string_view data, bool deflated) {
    // Zip without its 64-bit extension holds entries and offsets below 4 GiB.
    if (data.size() > 0xFFFFFFFFu || written_ > 0xFFFFFFFFu) throw std::runtime_error("a zip entry beyond 4 GiB");
    // A failure here throws before the stream, the directory or the counters change.
    const std::string body = deflated ? rawDeflate(data) : std::string(data);
    // Zip's checksum covers the uncompressed data, whichever way the body is stored.
    const auto crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const auto header = [&](std::string& out, bool central) {
        putU32(out, central ? 0x02014b50 : 0x04034b50);
        if (central) putU16(out, 20);  // made by: version 2.0
        putU16(out, 20);               // needed to extract: 2.0
        putU16(out, 0);
        putU16(out, deflated ? 8 : 0);
        putU16(out, 0);  // time
        putU16(out, kDosDate);
        putU32(out, crc);
        putU32(out, static_cast<uint32_t>(body.size()));
        putU32(out, static_cast<uint32_t>(data.size()));
        putU16(out, static_cast<uint32_t>(name.size()));
        putU16(out, 0);
        if (central) {
            putU16(out, 0);  // comment
            putU16(out, 0);  // disk
            putU16(out, 0);  // internal attributes
            putU32(out, 0);  // external attributes
            putU32(out, static_cast<uint32_t>(written_));
        }
        out += name;
    };
    std::string local;
    header(local, false);
    // Must run before written_ advances, as the record stores it as the offset of this entry's
    // local header. A stored one-byte entry named "version" takes 30 + 7 + 1 bytes, so the next
    // one starts at 38.
    header(directory_, true);
    out_.write(local.data(), static_cast<std::streamsize>(local.size()));
    out_.write(body.data(), static_cast<std::streamsize>(body.size()));
    written_ += local.size() + body.size();
    ++entries_;
}

void ZipWriter::finish() {
    std::string end;
    putU32(end, 0x06054b50);
    putU16(end, 0);
    putU16(end, 0);
    putU16(end, entries_);
    putU16(end, entries_);
    putU32(end, static_cast<uint32_t>(directory_.size()));
    // The directory starts right after the last entry, and written_ does not count the directory
    // itself.
    putU32(end, static_cast<uint32_t>(written_));
    putU16(end, 0);
    out_.write(directory_.data(), static_cast<std::streamsize>(directory_.size()));
    out_.write(end.data(), static_cast<std::streamsize>(end.size()));
}

}  // namespace emulon::output
