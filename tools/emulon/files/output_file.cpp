#include "output_file.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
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

// A name beside target that no other run picks at the same moment.
std::string temporaryName(const std::string& target, int attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%08x",
                  static_cast<unsigned>((static_cast<unsigned long long>(now) * 2654435761u) ^
                                        reinterpret_cast<std::uintptr_t>(&target) ^ static_cast<unsigned>(attempt)));
    return target + suffix;
}

}  // namespace

bool OutputFile::Buffer::drain() {
    const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
    setp(space_.data(), space_.data() + space_.size());
    if (count == 0 || !failure_.empty()) return failure_.empty();
    failure_ = file_.write(space_.data(), count);
    return failure_.empty();
}

std::streamsize OutputFile::Buffer::xsputn(const char* data, std::streamsize count) {
    if (interruptRequested()) return 0;
    return std::streambuf::xsputn(data, count);
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
    if (interruptRequested() || !drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int OutputFile::Buffer::sync() { return drain() ? 0 : -1; }

// Only the rewind to the start, that a header written again needs.
OutputFile::Buffer::pos_type OutputFile::Buffer::seekoff(off_type offset, std::ios::seekdir direction,
                                                         std::ios::openmode which) {
    if (direction != std::ios::beg) return pos_type(off_type(-1));
    return seekpos(pos_type(offset), which);
}

OutputFile::Buffer::pos_type OutputFile::Buffer::seekpos(pos_type position, std::ios::openmode which) {
    if (!(which & std::ios::out) || !drain()) return pos_type(off_type(-1));
    failure_ = file_.seek(static_cast<long long>(position));
    return failure_.empty() ? position : pos_type(off_type(-1));
}

OutputFile::OutputFile(const std::string& path, const OutputFile* permissionsOf) : path_(path), target_(path) {
    namespace fs = std::filesystem;
    // A descriptor the tool was given, such as stdout appending to a log, is
    // written at its place, as "-o -" writes stdout.
    if (const auto descriptor = descriptorNamed(path)) {
        OpenedFile given = duplicateDescriptor(*descriptor);
        if (!given.file.isOpen()) cannotWrite(path_, given.reason);
        file_ = std::move(given.file);
        return;
    }
    // A symbolic link stays one: its target is what gets replaced.
    const LinkTarget link = followTrustedLinks(path);
    if (!link.reason.empty()) cannotWrite(path_, link.reason);
    target_ = link.path;
    const ExistingFile replaced = inspectFile(target_);
    std::error_code error;
    if (replaced.kind == ExistingFile::Kind::Other && !fs::is_symlink(fs::symlink_status(target_, error))) {
        // Renaming over a device or a FIFO would replace it with a plain file.
        OpenedFile device = openInPlace(target_);
        if (!device.file.isOpen() && interruptRequested())
            throw CommandError(kExitInterrupted, "interrupted: nothing written to " + path_);
        if (!device.file.isOpen()) cannotWrite(path_, device.reason);
        file_ = std::move(device.file);
        return;
    }
    const bool replacing = replaced.kind == ExistingFile::Kind::Regular;
    const bool alike = permissionsOf != nullptr && permissionsOf->isRegular();
    const std::string* model = replacing ? &target_ : alike ? &permissionsOf->temporary_ : nullptr;
    std::string reason;
    for (int attempt = 0; attempt < kTemporaryAttempts && temporary_.empty(); ++attempt) {
        const std::string candidate = temporaryName(target_, attempt);
        // A file it replaces may be readable by fewer than a new file would be.
        OpenedFile created = createNewFile(candidate, model);
        if (created.file.isOpen()) {
            temporary_ = candidate;
            file_ = std::move(created.file);
        } else {
            reason = created.reason;
        }
    }
    if (temporary_.empty()) cannotWrite(path_, reason);
    if (replacing)
        reason = keepAttributes(file_, replaced);
    else if (const auto mode = alike ? permissionsOf->mode() : std::nullopt)
        reason = setMode(file_, *mode);
    if (!reason.empty()) {
        file_.close();
        std::remove(temporary_.c_str());
        cannotWrite(path_, reason);
    }
}

std::optional<unsigned> OutputFile::mode() const { return file_.isOpen() ? modeOf(file_) : std::nullopt; }

OutputFile::~OutputFile() {
    file_.close();
    if (isRegular() && !committed_) std::remove(temporary_.c_str());
}

void OutputFile::close() {
    stream_.flush();
    const bool written = stream_.good() && buffer_.failure().empty();
    std::string reason = buffer_.failure();
    // A temporary file stays open until it is renamed, which checks that it is still the one written.
    if (!isRegular()) {
        const std::string closing = file_.close();
        if (reason.empty()) reason = closing;
    }
    closed_ = true;
    if (interruptRequested())
        throw CommandError(kExitInterrupted,
                           "interrupted: " + path_ + (isRegular() ? " left as it was" : " written only in part"));
    if (!written || !reason.empty()) cannotWrite(path_, reason);
}

void OutputFile::commit() {
    if (!isRegular() || committed_ || !closed_) return;
    const std::string reason = replaceFile(file_, temporary_, target_);
    if (!reason.empty()) cannotWrite(path_, reason);
    committed_ = true;
}

}  // namespace emulon::cli
