/*
 * Creates a file that must not exist yet, and moves one file over another. Both report by text:
 * empty for success, otherwise the system's reason for the failure.
 */
#include "file_replacement.h"

#include <windows.h>

namespace emulon::cli {

namespace {

std::string lastErrorText() {
    char text[256] = "";
    // Read before any other system call can overwrite it.
    const DWORD code = GetLastError();
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    // The number stands in when no text is left, so a failure never looks like the empty success
    // result.
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

}  // namespace

std::string createNewFile(const std::string& path) {
    // CREATE_NEW makes the existence check and the creation one step.
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastErrorText();
    CloseHandle(file);
    return {};
}

// std::rename fails on Windows when the target exists.
std::string replaceFile(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? std::string()
                                                                                                     : lastErrorText();
}

}  // namespace emulon::cli
