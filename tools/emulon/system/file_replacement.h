// The file operations an output that appears whole needs and the standard
// library lacks. A file is written only through what its creation or its
// opening returned, never by opening its name again: a name in a folder
// others can write to may by then be theirs. Texts are empty on success,
// else the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace emulon::cli {

// A file open for writing: a descriptor on POSIX, a handle on Windows.
class SystemFile {
public:
    SystemFile() = default;
    explicit SystemFile(std::intptr_t native) : native_(native) {}
    SystemFile(SystemFile&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
    SystemFile& operator=(SystemFile&& other) noexcept {
        if (this != &other) {
            close();
            native_ = std::exchange(other.native_, kNone);
        }
        return *this;
    }
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;
    ~SystemFile() { close(); }

    bool isOpen() const { return native_ != kNone; }
    std::intptr_t native() const { return native_; }
    // Writes all of it, or fails.
    std::string write(const char* data, std::size_t size);
    // To the byte offset from the start.
    std::string seek(long long offset);
    std::string close();

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t native_ = kNone;
};

struct OpenedFile {
    SystemFile file;
    std::string reason;  // when file is not open
};

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N
// names: such a file is open already, and is written where it stands.
std::optional<int> descriptorNamed(const std::string& path);
OpenedFile duplicateDescriptor(int descriptor);

// The file a path names once its symbolic links are followed, but only those
// another user could not have planted: in a folder that everyone may write
// to, a link counts only when the caller or the folder's owner owns it, as
// the kernel's protected_symlinks rule has it for sticky folders.
struct LinkTarget {
    std::string path;    // the path itself when it is no link
    std::string reason;  // a link refused, naming it and its owner
};
LinkTarget followTrustedLinks(const std::string& path);

// A device or a FIFO, opened where it is.
OpenedFile openInPlace(const std::string& path);
// What is at a path, not following a link there.
struct ExistingFile {
    enum class Kind { None, Regular, Other } kind = Kind::None;
    unsigned mode = 0;  // permission bits; 0 where the system has none
    long long owner = -1, group = -1;
};
ExistingFile inspectFile(const std::string& path);

// Creates path as a new file and opens it; fails when anything is there
// already. One that is to have the permissions of another file (one it
// replaces, or a file it goes with) is never readable by anyone that file
// keeps out, not even while it is written.
OpenedFile createNewFile(const std::string& path, const std::string* permissionsOf);
// Gives file the permissions of the one it replaces (as inspected), and its
// owner and group where the caller may set them.
std::string keepAttributes(SystemFile& file, const ExistingFile& replaced);
// Permission bits for a file that replaces none; ignored where the system has none.
std::string setMode(SystemFile& file, unsigned mode);
// Its permission bits; none where the system has none.
std::optional<unsigned> modeOf(const SystemFile& file);
// Renames from (open as file) to to, replacing to in one step when it exists,
// and closes file; fails when from was no longer that file.
std::string replaceFile(SystemFile& file, const std::string& from, const std::string& to);

}  // namespace emulon::cli
