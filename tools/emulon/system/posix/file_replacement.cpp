#include "file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "interrupt.h"

namespace emulon::cli {

namespace {

std::string errnoText() { return std::strerror(errno); }

int descriptorOf(const SystemFile& file) { return static_cast<int>(file.native()); }

OpenedFile opened(int descriptor) {
    if (descriptor < 0) return {SystemFile(), errnoText()};
    return {SystemFile(descriptor), {}};
}

}  // namespace

std::string SystemFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptorOf(*this), data, size);
        if (written < 0 && errno == EINTR && !interruptRequested()) continue;
        if (written < 0) return errnoText();
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::string SystemFile::seek(long long offset) {
    return ::lseek(descriptorOf(*this), static_cast<off_t>(offset), SEEK_SET) < 0 ? errnoText() : std::string();
}

std::string SystemFile::close() {
    if (!isOpen()) return {};
    const int descriptor = descriptorOf(*this);
    native_ = kNone;
    // Linux frees the descriptor even when close reports an error: never retried.
    return ::close(descriptor) == 0 || errno == EINTR ? std::string() : errnoText();
}

std::optional<int> descriptorNamed(const std::string& path) {
    const std::string name = std::filesystem::path(path).lexically_normal().string();
    if (name == "/dev/stdout") return STDOUT_FILENO;
    if (name == "/dev/stderr") return STDERR_FILENO;
    for (const std::string folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (name.rfind(folder, 0) != 0) continue;
        const std::string number = name.substr(folder.size());
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoi(number);
    }
    return std::nullopt;
}

namespace {

// Links followed before giving up, as the kernel's own limit.
constexpr int kMostLinks = 40;

std::string ownerName(uid_t owner) {
    const passwd* account = ::getpwuid(owner);
    return (account ? std::string(account->pw_name) + " " : std::string()) + "(uid " + std::to_string(owner) + ")";
}

}  // namespace

LinkTarget followTrustedLinks(const std::string& path) {
    namespace fs = std::filesystem;
    std::string current = path;
    for (int followed = 0; followed <= kMostLinks; ++followed) {
        struct stat link {};
        if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {current, {}};
        const fs::path folder = fs::path(current).parent_path().empty() ? fs::path(".") : fs::path(current).parent_path();
        struct stat holder {};
        if (::stat(folder.c_str(), &holder) != 0) return {current, {}};
        // Sticky or not: in a folder that everyone may write to, anyone could have put the link there.
        if ((holder.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != holder.st_uid)
            return {current, "it is a symbolic link that " + ownerName(link.st_uid) + " owns, in " + folder.string() +
                                 ", which everyone may write to; such a link is not followed"};
        std::string pointed(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), pointed.data(), pointed.size());
        if (length < 0) return {current, errnoText()};
        pointed.resize(static_cast<std::size_t>(length));
        current = fs::path(pointed).is_absolute() ? pointed : (folder / pointed).string();
    }
    return {path, std::strerror(ELOOP)};
}

OpenedFile duplicateDescriptor(int descriptor) { return opened(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0)); }

// A FIFO's open waits for a reader; Ctrl+C ends the wait.
OpenedFile openInPlace(const std::string& path) {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR && !interruptRequested());
    return opened(descriptor);
}

ExistingFile inspectFile(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return {};
    ExistingFile found;
    found.kind = S_ISREG(status.st_mode) ? ExistingFile::Kind::Regular : ExistingFile::Kind::Other;
    found.mode = status.st_mode & 07777;
    found.owner = status.st_uid;
    found.group = status.st_gid;
    return found;
}

// Private until keepAttributes gives it the replaced file's modes.
OpenedFile createNewFile(const std::string& path, const std::string* permissionsOf) {
    // O_EXCL: a link planted at the name is not followed, and fails the create.
    return opened(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, permissionsOf ? 0600 : 0666));
}

std::string keepAttributes(SystemFile& file, const ExistingFile& replaced) {
    const int descriptor = descriptorOf(file);
    // Root may give the file its old owner; others at most a group of their own.
    if (::fchown(descriptor, static_cast<uid_t>(replaced.owner), static_cast<gid_t>(replaced.group)) != 0)
        (void)::fchown(descriptor, static_cast<uid_t>(-1), static_cast<gid_t>(replaced.group));
    // Set-user and set-group bits are not carried over to data.
    return setMode(file, replaced.mode & 01777);
}

std::string setMode(SystemFile& file, unsigned mode) {
    return ::fchmod(descriptorOf(file), static_cast<mode_t>(mode)) == 0 ? std::string() : errnoText();
}

std::optional<unsigned> modeOf(const SystemFile& file) {
    struct stat status {};
    if (::fstat(descriptorOf(file), &status) != 0) return std::nullopt;
    return status.st_mode & 07777;
}

std::string replaceFile(SystemFile& file, const std::string& from, const std::string& to) {
    struct stat written {};
    if (::fstat(descriptorOf(file), &written) != 0) return errnoText();
    if (std::rename(from.c_str(), to.c_str()) != 0) return errnoText();
    // In a folder others may write to, the name could have been given to
    // another file after it was created: what now stands at to must be ours.
    struct stat placed {};
    const bool ours = ::lstat(to.c_str(), &placed) == 0 && placed.st_dev == written.st_dev &&
                      placed.st_ino == written.st_ino;
    const std::string closing = file.close();
    if (!ours) return "another file took the place of the one written, " + from + ", before it was renamed";
    return closing;
}

}  // namespace emulon::cli
