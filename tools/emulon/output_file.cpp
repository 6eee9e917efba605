/*
 * Streams data into a newly created file beside the target, then moves that file over the target.
 * The caller writes through stream(), calls close() to learn whether everything arrived, and then
 * commit(); without a successful commit() the destructor deletes the temporary file. An empty
 * temporary_ marks the in-place mode, in which commit() and the clean-up do nothing. An interrupt
 * reaches the writer as a failed stream, which close() turns into an exception.
 */
#include "output_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "command_error.h"
#include "file_replacement.h"
#include "interrupt.h"

namespace emulon::cli {

namespace {

// Names tried for the temporary file before giving up.
constexpr int kTemporaryAttempts = 8;

[[noreturn]] void cannotWrite(const std::string& path, const std::string& reason) {
    throw CommandError(kExitFailure, "cannot write " + path + (reason.empty() ? "" : ": " + reason));
}

std::string errnoText() { return errno ? std::string(std::strerror(errno)) : std::string(); }

// A name beside target that no other run picks at the same moment.
std::string temporaryName(const std::string& target, int attempt) {
    // The attempt number is mixed in so that a retry gets another name even if the clock has not
    // moved.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%08x",
                  static_cast<unsigned>((static_cast<unsigned long long>(now) * 2654435761u) ^
                                        reinterpret_cast<std::uintptr_t>(&target) ^ static_cast<unsigned>(attempt)));
    return target + suffix;
}

}  // namespace

// Accepting 0 characters makes the ostream set its bad bit, so later output is dropped without
// further work.
std::streamsize OutputFile::Buffer::xsputn(const char* data, std::streamsize count) {
    return interruptRequested() ? 0 : std::filebuf::xsputn(data, count);
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
    return interruptRequested() ? traits_type::eof() : std::filebuf::overflow(c);
}

OutputFile::OutputFile(const std::string& path) : path_(path), target_(path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    const std::ios::openmode mode = std::ios::out | std::ios::binary | std::ios::trunc;
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // Renaming over a device or a FIFO would replace it with a plain file.
        errno = 0;
        if (!buffer_.open(path, mode)) cannotWrite(path_, errnoText());
        return;
    }
    // A symbolic link stays one: its target is what gets replaced.
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        // The temporary file goes beside the resolved file, so the rename stays within one
        // directory. If the link cannot be resolved, target_ keeps the path as given.
        const fs::path resolved = fs::canonical(path, error);
        if (!error) target_ = resolved.string();
    }
    std::string reason;
    for (int attempt = 0; attempt < kTemporaryAttempts && temporary_.empty(); ++attempt) {
        const std::string candidate = temporaryName(target_, attempt);
        // An empty result means the file was created; otherwise the last attempt's reason is the
        // one reported.
        reason = createNewFile(candidate);
        if (reason.empty()) temporary_ = candidate;
    }
    if (temporary_.empty()) cannotWrite(path_, reason);
    errno = 0;
    if (!buffer_.open(temporary_, mode)) {
        reason = errnoText();
        std::remove(temporary_.c_str());
        cannotWrite(path_, reason);
    }
}

OutputFile::~OutputFile() {
    buffer_.close();
    if (isRegular() && !committed_) std::remove(temporary_.c_str());
}

void OutputFile::close() {
    errno = 0;
    stream_.flush();
    // State and errno text are taken before the buffer is closed, since closing may change errno.
    const bool written = stream_.good();
    const std::string reason = errnoText();
    const bool closed = buffer_.close() != nullptr;
    // Checked before the write result, because an interrupt also makes the stream fail and would
    // otherwise be reported as a write error.
    if (interruptRequested())
        throw CommandError(kExitInterrupted,
                           "interrupted: " + path_ + (isRegular() ? " left as it was" : " written only in part"));
    if (!written || !closed) cannotWrite(path_, reason.empty() ? errnoText() : reason);
}

void OutputFile::commit() {
    if (!isRegular() || committed_) return;
    const std::string reason = replaceFile(temporary_, target_);
    if (!reason.empty()) cannotWrite(path_, reason);
    // Set only after the replacement succeeded, so a failed one still leaves the temporary file to
    // the destructor.
    committed_ = true;
}

}  // namespace emulon::cli
