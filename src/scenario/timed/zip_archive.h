// A bounded reader of zip containers (sigrok session files): the central
// directory, each entry's local header, and its data inflated with zlib and
// checked against the directory's size and CRC-32. Every size taken from the
// file is checked against the file and against the limits below first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scenario/outcome.h"
#include "scenario/timed/byte_source.h"

namespace emulon::scenario {

// An entry inflating to more is refused as a zip bomb.
constexpr uint64_t kMaxZipEntryBytes = uint64_t{64} * 1024 * 1024;
constexpr std::size_t kMaxZipEntries = 4096;
constexpr uint64_t kMaxZipDirectoryBytes = uint64_t{1} << 20;

struct ZipEntry {
    std::string name;
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t headerOffset = 0;  // of its local header
};

Outcome<std::vector<ZipEntry>> readZipDirectory(ByteSource& bytes);

// Writes the entry's entry.size bytes to out, or gives what is wrong.
Outcome<bool> extractZipEntry(ByteSource& bytes, const ZipEntry& entry, char* out);

}  // namespace emulon::scenario
