#include "platform/data_file.h"

#include <windows.h>

#include <cstdint>

namespace emulon::platform {

namespace {

// ERROR_CANT_RESOLVE_FILENAME: a loop of symbolic links.
constexpr DWORD kLinkLoop = 1921;

const char* openFailure(const std::string& path, DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return "does not exist";
        case kLinkLoop:
            return "is a loop of symbolic links";
        case ERROR_ACCESS_DENIED: {
            // What a folder gives, as it cannot be opened as a file.
            const DWORD attributes = GetFileAttributesA(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                return "is not a regular file";
            }
            return "cannot be opened for reading (permission denied)";
        }
        default:
            return "cannot be opened for reading";
    }
}

}  // namespace

std::unique_ptr<DataFile> DataFile::open(const std::string& path, std::string* error) {
    // No security attributes: the handle is not inherited by child processes.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = openFailure(path, GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    // The open also succeeds on pipes and on devices such as NUL, so success alone does not prove
    // a regular file.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(file);
        *error = "is not a regular file";
        return nullptr;
    }
    // Win32 hands over each 64-bit value as two 32-bit halves: a size with high part 1 and low
    // part 5 is 4294967301 bytes.
    const FileIdentity identity{
        information.dwVolumeSerialNumber,
        (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
        (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
        static_cast<int64_t>((static_cast<uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
                             information.ftLastWriteTime.dwLowDateTime)};
    // No object owns the handle until the constructor has run, so a failed allocation must close
    // it here.
    try {
        return std::unique_ptr<DataFile>(new DataFile(reinterpret_cast<intptr_t>(file), identity));
    } catch (...) {
        CloseHandle(file);
        throw;
    }
}

DataFile::~DataFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

int64_t DataFile::read(char* buffer, std::size_t size) {
    DWORD count = 0;
    // ReadFile takes a 32-bit count, so a larger request is cut to 4294967295 bytes and the caller
    // gets a short count.
    const DWORD asked = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, asked, &count, nullptr)) return -1;
    // 0 means the end of the file, unless 0 bytes were asked for.
    return count;
}

bool DataFile::seek(uint64_t offset) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return offset <= static_cast<uint64_t>(INT64_MAX) &&
           SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), distance, nullptr, FILE_BEGIN) != 0;
}

}  // namespace emulon::platform
