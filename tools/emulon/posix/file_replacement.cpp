/*
 * Creates and renames files, returning an empty string on success and the system's error text
 * otherwise.
 */
#include "file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace emulon::cli {

std::string createNewFile(const std::string& path) {
    // O_EXCL makes an existing path fail instead of being opened.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return {};
}

std::string replaceFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? std::string() : std::string(std::strerror(errno));
}

}  // namespace emulon::cli
