// An output file that readers see whole or not at all: it is written to a
// temporary file beside it, and commit() renames that into place, so that an
// interrupted or failed run leaves the old file as it was. A file that exists
// and is not a regular one (a device, a FIFO), and a descriptor named as a
// file (/dev/stdout), are written in place instead.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "file_replacement.h"

namespace emulon::cli {

class OutputFile {
public:
    // Throws CommandError when the file cannot be created. A file it
    // replaces keeps its permissions (and owner and group where the caller
    // may set them); a new one takes those of permissionsOf when given.
    explicit OutputFile(const std::string& path, const OutputFile* permissionsOf = nullptr);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Stops taking data once Ctrl+C is pressed.
    std::ostream& stream() { return stream_; }
    // False when written in place, where no sidecar belongs beside it.
    bool isRegular() const { return !temporary_.empty(); }
    // The permission bits it will have in place, where the system has them.
    std::optional<unsigned> mode() const;
    // Ends the writing; throws CommandError when a write failed or was interrupted.
    void close();
    // Puts the closed file in place of the old one.
    void commit();

private:
    // Buffers the stream's writes into the file that was opened.
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(SystemFile& file) : file_(file) { setp(space_.data(), space_.data() + space_.size()); }
        const std::string& failure() const { return failure_; }

    protected:
        std::streamsize xsputn(const char* data, std::streamsize count) override;
        int_type overflow(int_type c) override;
        int sync() override;
        pos_type seekoff(off_type offset, std::ios::seekdir direction, std::ios::openmode which) override;
        pos_type seekpos(pos_type position, std::ios::openmode which) override;

    private:
        bool drain();

        SystemFile& file_;
        std::array<char, 1 << 16> space_;
        std::string failure_;  // the first write's error
    };

    std::string path_;       // as named, for messages
    std::string target_;     // what commit() replaces: the path, or the file its symbolic link names
    std::string temporary_;  // empty when written in place
    SystemFile file_;
    Buffer buffer_{file_};
    std::ostream stream_{&buffer_};
    bool closed_ = false;
    bool committed_ = false;
};

}  // namespace emulon::cli
