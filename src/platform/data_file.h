// A regular file read as data. It is opened first, without waiting and
// without being inherited by child processes, and then checked on what was
// opened, so that a file swapped for a FIFO or a device between a check and
// the open is refused rather than waited on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace emulon::platform {

// What tells one version of a file from another: the same file unchanged
// keeps all four.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    uint64_t size = 0;
    int64_t modified = 0;  // in the system's own unit

    bool operator==(const FileIdentity& other) const {
        return device == other.device && file == other.file && size == other.size && modified == other.modified;
    }
};

class DataFile {
public:
    // The open file, or nullptr with what is wrong in *error, to follow the
    // path in a message ("does not exist", "is not a regular file", ...).
    static std::unique_ptr<DataFile> open(const std::string& path, std::string* error);

    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    const FileIdentity& identity() const { return identity_; }
    // Reads at most size bytes: the count read, 0 at the end, -1 on an error.
    int64_t read(char* buffer, std::size_t size);
    // Moves to `offset` bytes from the start, where the next read begins.
    bool seek(uint64_t offset);

private:
    DataFile(intptr_t handle, const FileIdentity& identity) : handle_(handle), identity_(identity) {}
    intptr_t handle_;
    FileIdentity identity_;
};

}  // namespace emulon::platform
