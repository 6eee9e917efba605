#include "platform/append_file.h"

#include <windows.h>

#include <new>

namespace emulon::platform {

namespace {

// Append-only access: every write goes to the end of the file as one piece.
// No security attributes: the handle is not inherited by child processes.
HANDLE openWith(const char* path, DWORD access) {
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeWhole(HANDLE file, const char* data, std::size_t size) {
    DWORD written = 0;
    return size <= MAXDWORD && WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) != 0 &&
           written == size;
}

// The last byte of a file opened with read access too; a line's end when it
// cannot be read.
char lastByte(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart == 0) return '\n';
    OVERLAPPED at{};
    const ULONGLONG last = static_cast<ULONGLONG>(size.QuadPart) - 1;
    at.Offset = static_cast<DWORD>(last);
    at.OffsetHigh = static_cast<DWORD>(last >> 32);
    char byte = '\n';
    DWORD read = 0;
    if (!ReadFile(file, &byte, 1, &read, &at) || read != 1) return '\n';
    return byte;
}

}  // namespace

std::unique_ptr<AppendFile> AppendFile::open(const char* path) noexcept {
    constexpr DWORD kAppend = FILE_APPEND_DATA | SYNCHRONIZE;
    HANDLE file = openWith(path, kAppend | FILE_READ_DATA);
    if (file == INVALID_HANDLE_VALUE) file = openWith(path, kAppend);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    const DWORD type = GetFileType(file);
    bool usable = type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
    if (usable && type == FILE_TYPE_DISK && lastByte(file) != '\n') usable = writeWhole(file, "\n", 1);
    std::unique_ptr<AppendFile> opened(usable ? new (std::nothrow) AppendFile(reinterpret_cast<intptr_t>(file))
                                              : nullptr);
    if (opened == nullptr) CloseHandle(file);
    return opened;
}

AppendFile::~AppendFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

bool AppendFile::append(const char* data, std::size_t size) noexcept {
    return writeWhole(reinterpret_cast<HANDLE>(handle_), data, size);
}

}  // namespace emulon::platform
