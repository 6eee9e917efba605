#include "platform/append_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace emulon::platform {

namespace {

int openWith(const char* path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeWhole(int fd, const char* data, std::size_t size) {
    ssize_t written = -1;
    do {
        written = ::write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(size);
}

// Takes back a signal of the calling thread that a write raised while it
// was blocked, unless it was pending before the write.
void discardRaised(int signal, const sigset_t& pendingBefore) {
    if (sigismember(&pendingBefore, signal)) return;
    sigset_t pending;
    if (sigpending(&pending) != 0 || !sigismember(&pending, signal)) return;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    const struct timespec none {};
    while (sigtimedwait(&only, nullptr, &none) < 0 && errno == EINTR) {
    }
}

// One write in which a reader gone (SIGPIPE) or a file-size limit reached
// (SIGXFSZ), which would end the host, fail the write with EPIPE or EFBIG.
bool writeWithoutSignals(int fd, const char* data, std::size_t size) {
    sigset_t faults;
    sigemptyset(&faults);
    sigaddset(&faults, SIGPIPE);
    sigaddset(&faults, SIGXFSZ);
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &faults, &previous) != 0) return false;
    sigset_t pendingBefore;
    sigemptyset(&pendingBefore);
    sigpending(&pendingBefore);
    const bool whole = writeWhole(fd, data, size);
    if (!whole) {
        discardRaised(SIGPIPE, pendingBefore);
        discardRaised(SIGXFSZ, pendingBefore);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return whole;
}

// Held while a line is written (shared) and while the file's end is looked
// at and mended (exclusive): a line another process is writing is read in
// part, and taken for one left torn, unless its write is waited for. Where
// the lock cannot be had, lines are written as before.
class EndLock {
public:
    EndLock(int fd, int kind) : fd_(fd) {
        while (::flock(fd_, kind) != 0) {
            if (errno != EINTR) {
                fd_ = -1;
                break;
            }
        }
    }
    ~EndLock() {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    }
    EndLock(const EndLock&) = delete;
    EndLock& operator=(const EndLock&) = delete;

private:
    int fd_;
};

// The last byte of the regular file that fd has open, read through a second
// descriptor of the same file; a line's end when it cannot be read.
char lastByte(const char* path, const struct stat& opened) {
    if (opened.st_size == 0) return '\n';
    const int reader = openWith(path, O_RDONLY);
    if (reader < 0) return '\n';
    struct stat status {};
    char last = '\n';
    if (::fstat(reader, &status) == 0 && status.st_dev == opened.st_dev && status.st_ino == opened.st_ino &&
        ::pread(reader, &last, 1, status.st_size - 1) != 1) {
        last = '\n';
    }
    ::close(reader);
    return last;
}

// Opening for writing without waiting fails at once for a FIFO that nobody
// reads; what was opened is checked on the open file, so that a file swapped
// in meanwhile is seen.
int openForAppend(const char* path) {
    const int fd = openWith(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0) return -1;
    struct stat status {};
    bool usable = ::fstat(fd, &status) == 0 &&
                  (S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) ||
                   (S_ISCHR(status.st_mode) && ::isatty(fd) == 1));
    if (usable && S_ISREG(status.st_mode)) {
        const EndLock whole(fd, LOCK_EX);
        if (lastByte(path, status) != '\n') usable = writeWithoutSignals(fd, "\n", 1);
    }
    // From now on a full pipe is waited for, as by any writer of a pipe.
    const int flags = usable ? ::fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<AppendFile> AppendFile::open(const char* path) noexcept {
    const int fd = openForAppend(path);
    if (fd < 0) return nullptr;
    std::unique_ptr<AppendFile> file(new (std::nothrow) AppendFile(fd));
    if (file == nullptr) ::close(fd);
    return file;
}

AppendFile::~AppendFile() { ::close(static_cast<int>(handle_)); }

bool AppendFile::append(const char* data, std::size_t size) noexcept {
    const EndLock writing(static_cast<int>(handle_), LOCK_SH);
    return writeWithoutSignals(static_cast<int>(handle_), data, size);
}

}  // namespace emulon::platform
