#include "platform/data_file.h"

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace emulon::platform {

namespace {

const char* openFailure(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "does not exist";
        case ELOOP:
            return "is a loop of symbolic links";
        case EACCES:
        case EPERM:
            return "cannot be opened for reading (permission denied)";
        case ENAMETOOLONG:
            return "is a name too long for the system";
        default:
            return "cannot be opened for reading";
    }
}

}  // namespace

std::unique_ptr<DataFile> DataFile::open(const std::string& path, std::string* error) {
    // Without O_NONBLOCK a FIFO would wait here for a writer.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = openFailure(errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *error = "is not a regular file";
        return nullptr;
    }
    // The time is in nanoseconds, so 2 s and 5 ns give 2000000005 and two changes within one
    // second can still differ.
    const FileIdentity identity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                                static_cast<uint64_t>(status.st_size),
                                static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
    // Until the object exists nothing owns the descriptor, so a failed allocation has to close it
    // here.
    try {
        return std::unique_ptr<DataFile>(new DataFile(fd, identity));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

DataFile::~DataFile() { ::close(static_cast<int>(handle_)); }

int64_t DataFile::read(char* buffer, std::size_t size) {
    ssize_t count = -1;
    // Only an interrupted call is repeated; a short count is returned as it is.
    do {
        count = ::read(static_cast<int>(handle_), buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

bool DataFile::seek(uint64_t offset) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

}  // namespace emulon::platform
