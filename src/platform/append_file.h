// A file that lines are appended to, each in one write, so that the lines of
// several processes sharing it never interleave. Opening never waits (a FIFO
// without a reader is refused), the file is not inherited by child
// processes, and a write that fails raises no signal in the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace emulon::platform {

// The longest write that a pipe takes whole (PIPE_BUF on Linux); appends to
// a regular file of this size are whole on both systems too.
constexpr std::size_t kAtomicAppendBytes = 4096;

class AppendFile {
public:
    // Opens path, creating a regular file where there is none; a pipe or a
    // terminal is taken too, anything else refused (nullptr). A file whose
    // last byte is not a line's end, left by a writer that failed part-way,
    // gets one first, so that the next line starts on a line of its own.
    static std::unique_ptr<AppendFile> open(const char* path) noexcept;

    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Writes size bytes in one call; false when not all of them were written.
    bool append(const char* data, std::size_t size) noexcept;

private:
    explicit AppendFile(intptr_t handle) : handle_(handle) {}
    intptr_t handle_;
};

}  // namespace emulon::platform
