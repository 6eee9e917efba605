/*
 * Turns a zip held in a ByteSource into a list of its entries, and then into the contents of one
 * entry at a time. readZipDirectory comes first: findEnd searches the file's tail for the end
 * record, which locates the directory records to decode. The caller then passes an entry from that
 * list to extractZipEntry with a buffer of entry.size bytes, filled by a plain read or by
 * inflateInto. Nothing is kept between calls, so entries can be extracted in any order. Failure
 * texts are phrases that a caller can put after a file's name.
 */
#include "scenario/timed/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "trace/excerpt.h"

namespace emulon::scenario {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kDirectoryEntryBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
// The comment's length is a 16-bit field, so the end record starts within the last 22 + 65535 =
// 65557 bytes of the file and no more need be searched.
constexpr std::size_t kLongestComment = 0xFFFF;
// Input is inflated in pieces of this size, so that only they are held.
constexpr std::size_t kInflateChunk = 256 * 1024;

const char kTruncated[] = "is truncated (a zip entry lies beyond the end of the file)";

struct End {
    uint64_t entries;
    uint64_t directorySize;
    uint64_t directoryOffset;
};

// Scans backwards from the last place a whole record fits, and returns the entry count and the
// directory's place once they are known to lie within the file.
Outcome<End> findEnd(ByteSource& bytes) {
    const uint64_t size = bytes.size();
    const auto tail = static_cast<std::size_t>(std::min<uint64_t>(size, kEndBytes + kLongestComment));
    std::string block(tail, '\0');
    // The length test comes first, since the loop's starting index, tail - kEndBytes + 1, would
    // wrap for a shorter file.
    if (tail < kEndBytes || !bytes.readAt(size - tail, block.data(), tail)) {
        return Failure{"is not a zip: it is too short"};
    }
    // The last record whose comment ends at the file's end; comments may
    // hold the signature too.
    for (std::size_t at = tail - kEndBytes + 1; at-- > 0;) {
        const char* record = block.data() + at;
        if (littleU32(record) != kEndSignature) continue;
        // A comment that would run past the end of the file shows that these four bytes are not a
        // real record, so the search goes on towards the start.
        if (at + kEndBytes + littleU16(record + 20) > tail) continue;
        if (littleU16(record + 4) != 0 || littleU16(record + 6) != 0) {
            return Failure{"is a zip split over several disks, which is not read"};
        }
        const End end{littleU16(record + 10), littleU32(record + 12), littleU32(record + 16)};
        // A field at its largest value means that the real one is in a zip64 record.
        if (end.entries == 0xFFFF || end.directorySize == 0xFFFFFFFF || end.directoryOffset == 0xFFFFFFFF) {
            return Failure{"is a zip64 file, which is not read"};
        }
        // The directory has to end at or before its end record. With the record at 978 and the
        // directory at 900, a size of 78 fits and 79 does not. Testing the offset first keeps the
        // subtraction from wrapping.
        const uint64_t endOffset = size - tail + at;
        if (end.directoryOffset > endOffset || end.directorySize > endOffset - end.directoryOffset) {
            return Failure{kTruncated};
        }
        return end;
    }
    return Failure{"is not a complete zip: its central directory has no end (a truncated file?)"};
}

// Inflates the entry's compressed bytes, which start at `offset`, into `out`, which must hold
// entry.size bytes. On failure `out` may already be partly written.
Outcome<bool> inflateInto(ByteSource& bytes, uint64_t offset, const ZipEntry& entry, char* out) {
    z_stream stream{};
    // Negative window bits select raw deflate, as zip entries carry no zlib header or checksum of
    // their own.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return Failure{"cannot be inflated (zlib refused to start)"};
    std::string input(static_cast<std::size_t>(std::min<uint64_t>(entry.compressedSize, kInflateChunk)), '\0');
    uint64_t left = entry.compressedSize;
    uint64_t written = 0;
    int status = Z_OK;
    std::string problem;
    while (status != Z_STREAM_END) {
        // Input is refilled only once zlib has used up the last piece, because the buffer is
        // overwritten: 600 KiB arrives as 256, 256 and 88 KiB. An entry with no compressed bytes
        // fails here on the first pass.
        if (stream.avail_in == 0) {
            if (left == 0) {
                problem = "entry " + quotedExcerpt(entry.name) + " ends before its deflate stream does";
                break;
            }
            const auto piece = static_cast<std::size_t>(std::min<uint64_t>(left, input.size()));
            if (!bytes.readAt(offset + (entry.compressedSize - left), input.data(), piece)) {
                problem = "could not be read to its end";
                break;
            }
            left -= piece;
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(piece);
        }
        // A spare byte past the stated size shows a stream that inflates to more.
        char spare = 0;
        // An empty entry is full from the start. Calls go on once the output is full because zlib
        // may still have to read the stream's end marker, which produces no bytes.
        const bool full = written == entry.size;
        stream.next_out = reinterpret_cast<Bytef*>(full ? &spare : out + written);
        const uint64_t room = full ? 1 : std::min<uint64_t>(entry.size - written, std::numeric_limits<uInt>::max());
        stream.avail_out = static_cast<uInt>(room);
        status = inflate(&stream, Z_NO_FLUSH);
        const uint64_t produced = room - stream.avail_out;
        if (full && produced != 0) {
            problem = "entry " + quotedExcerpt(entry.name) + " inflates to more than the " + std::to_string(entry.size) +
                      " bytes its directory states";
            break;
        }
        written += full ? 0 : produced;
        // Z_BUF_ERROR only says that this call could make no progress, which is normal when the
        // input has run out; the next pass refills it or reports the early end.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            problem = "entry " + quotedExcerpt(entry.name) + " is not a valid deflate stream";
            break;
        }
        // There was room for output and input was left, so a call without progress would repeat
        // forever.
        if (status == Z_BUF_ERROR && stream.avail_in != 0) {
            problem = "entry " + quotedExcerpt(entry.name) + " is not a valid deflate stream";
            break;
        }
    }
    // Failures inside the loop break out instead of returning, so that zlib's state is released
    // here on every path.
    inflateEnd(&stream);
    if (!problem.empty()) return Failure{std::move(problem)};
    if (written != entry.size) {
        return Failure{"entry " + quotedExcerpt(entry.name) + " inflates to " + std::to_string(written) + " bytes, not the " +
                       std::to_string(entry.size) + " its directory states"};
    }
    return true;
}

}  // namespace

// Returns the entries in directory order, duplicate names included. The count and size limits are
// applied before the directory is allocated and read.
Outcome<std::vector<ZipEntry>> readZipDirectory(ByteSource& bytes) {
    Outcome<End> end = findEnd(bytes);
    if (!end) return Failure{end.reason()};
    if (end->entries > kMaxZipEntries) {
        return Failure{"holds " + std::to_string(end->entries) + " zip entries, more than " +
                       std::to_string(kMaxZipEntries)};
    }
    if (end->directorySize > kMaxZipDirectoryBytes) {
        return Failure{"has a zip directory larger than " + std::to_string(kMaxZipDirectoryBytes) + " bytes"};
    }
    std::string directory(static_cast<std::size_t>(end->directorySize), '\0');
    if (!bytes.readAt(end->directoryOffset, directory.data(), directory.size())) return Failure{kTruncated};
    std::vector<ZipEntry> entries;
    std::size_t at = 0;
    for (uint64_t i = 0; i < end->entries; ++i) {
        // `at` never passes directory.size(), so the subtraction cannot wrap; the check of
        // recordLength below keeps this true for the next entry.
        if (directory.size() - at < kDirectoryEntryBytes || littleU32(directory.data() + at) != kDirectorySignature) {
            return Failure{"has a damaged zip directory (entry " + std::to_string(i + 1) + ")"};
        }
        const char* record = directory.data() + at;
        const std::size_t nameLength = littleU16(record + 28);
        // The name, extra field and comment follow the fixed part, and all three must be skipped
        // to reach the next record: a 5-byte name alone gives 46 + 5 = 51.
        const std::size_t recordLength = kDirectoryEntryBytes + nameLength + littleU16(record + 30) +
                                         littleU16(record + 32);
        if (directory.size() - at < recordLength) {
            return Failure{"has a damaged zip directory (entry " + std::to_string(i + 1) + ")"};
        }
        ZipEntry entry;
        entry.name.assign(record + kDirectoryEntryBytes, nameLength);
        // Bit 0 of the flags marks encryption.
        if ((littleU16(record + 8) & 1) != 0) return Failure{"holds an encrypted zip entry " + quotedExcerpt(entry.name)};
        entry.method = littleU16(record + 10);
        entry.crc = littleU32(record + 16);
        entry.compressedSize = littleU32(record + 20);
        entry.size = littleU32(record + 24);
        entry.headerOffset = littleU32(record + 42);
        if (entry.compressedSize == 0xFFFFFFFF || entry.size == 0xFFFFFFFF || entry.headerOffset == 0xFFFFFFFF) {
            return Failure{"is a zip64 file, which is not read"};
        }
        entries.push_back(std::move(entry));
        at += recordLength;
    }
    return entries;
}

// Needs `out` to hold entry.size bytes. Its contents count only when this succeeds, since the CRC
// is checked after they are written.
Outcome<bool> extractZipEntry(ByteSource& bytes, const ZipEntry& entry, char* out) {
    if (entry.size > kMaxZipEntryBytes) {
        return Failure{"entry " + quotedExcerpt(entry.name) + " inflates to " + std::to_string(entry.size) +
                       " bytes, more than the " + std::to_string(kMaxZipEntryBytes) + " read (a zip bomb?)"};
    }
    if (entry.method != 0 && entry.method != 8) {
        return Failure{"entry " + quotedExcerpt(entry.name) + " is compressed by method " + std::to_string(entry.method) +
                       " (only stored and deflated entries are read)"};
    }
    char header[kLocalHeaderBytes];
    if (!bytes.readAt(entry.headerOffset, header, kLocalHeaderBytes)) return Failure{kTruncated};
    if (littleU32(header) != kLocalSignature) return Failure{"has a damaged zip entry " + quotedExcerpt(entry.name)};
    // The lengths come from the local header, as its extra field may differ in length from the
    // directory's. With the header at 0, a 5-byte name and no extra field, the data start at 35.
    const uint64_t data = entry.headerOffset + kLocalHeaderBytes + littleU16(header + 26) + littleU16(header + 28);
    if (data > bytes.size() || entry.compressedSize > bytes.size() - data) return Failure{kTruncated};
    if (entry.method == 0) {
        // Stored data are copied as they are, so the two sizes must agree; the read below relies
        // on this, as only compressedSize was checked against the file.
        if (entry.compressedSize != entry.size) {
            return Failure{"entry " + quotedExcerpt(entry.name) + " is stored with two different sizes"};
        }
        if (!bytes.readAt(data, out, static_cast<std::size_t>(entry.size))) return Failure{kTruncated};
    } else {
        Outcome<bool> inflated = inflateInto(bytes, data, entry, out);
        if (!inflated) return inflated;
    }
    // zlib's crc32 takes at most 4 GiB at once; entries are far smaller.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(entry.size));
    if (crc != entry.crc) return Failure{"entry " + quotedExcerpt(entry.name) + " fails its CRC-32 check (a damaged file)"};
    return true;
}

}  // namespace emulon::scenario
