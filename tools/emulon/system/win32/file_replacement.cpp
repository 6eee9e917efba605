#include "file_replacement.h"

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace emulon::cli {

namespace {

std::string lastErrorText() {
    char text[256] = "";
    const DWORD code = GetLastError();
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

HANDLE handleOf(const SystemFile& file) { return reinterpret_cast<HANDLE>(file.native()); }

OpenedFile opened(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) return {SystemFile(), lastErrorText()};
    return {SystemFile(reinterpret_cast<std::intptr_t>(handle)), {}};
}

std::wstring wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring converted(length > 0 ? static_cast<std::size_t>(length) : 1u, L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, converted.data(), length);
    converted.resize(converted.size() - 1);
    return converted;
}

// The system's own name of a path, as a rename by handle takes it.
std::wstring systemPath(const std::string& path) {
    const std::wstring given = wide(path);
    const DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    full.resize(GetFullPathNameW(given.c_str(), needed, full.data(), nullptr));
    return full.rfind(L"\\\\", 0) == 0 ? L"\\??\\UNC\\" + full.substr(2) : L"\\??\\" + full;
}

}  // namespace

std::string SystemFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handleOf(*this), data, chunk, &written, nullptr)) return lastErrorText();
        data += written;
        size -= written;
    }
    return {};
}

std::string SystemFile::seek(long long offset) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(handleOf(*this), to, nullptr, FILE_BEGIN) ? std::string() : lastErrorText();
}

std::string SystemFile::close() {
    if (!isOpen()) return {};
    const HANDLE handle = handleOf(*this);
    native_ = kNone;
    return CloseHandle(handle) ? std::string() : lastErrorText();
}

// Windows has no names for the descriptors a program was given.
std::optional<int> descriptorNamed(const std::string&) { return std::nullopt; }

OpenedFile duplicateDescriptor(int) { return {SystemFile(), "no such descriptor"}; }

// Only an administrator, or a user given the right, makes links on Windows.
LinkTarget followTrustedLinks(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return {path, {}};
    const fs::path resolved = fs::canonical(path, error);
    return {error ? path : resolved.string(), {}};
}

OpenedFile openInPlace(const std::string& path) {
    return opened(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

ExistingFile inspectFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    ExistingFile found;
    found.kind = attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) ? ExistingFile::Kind::Other
                                                                                  : ExistingFile::Kind::Regular;
    return found;
}

// Shared with no one, so that nobody renames or deletes it while it is
// written; DELETE, so that it is renamed into place by this handle. A file
// that is to have another's permissions is created with its access list, as
// it stands (not what the folder would pass on).
OpenedFile createNewFile(const std::string& path, const std::string* permissionsOf) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (permissionsOf) {
        PACL access = nullptr;
        const DWORD code = GetNamedSecurityInfoA(permissionsOf->c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, &access, nullptr, &descriptor);
        if (code == ERROR_SUCCESS) {
            SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        } else if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) {
            // A file system without access lists (FAT) has none to keep.
            descriptor = nullptr;
        } else {
            SetLastError(code);
            return {SystemFile(), "cannot read the permissions of " + *permissionsOf + ": " + lastErrorText()};
        }
    }
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, descriptor ? &security : nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (descriptor) LocalFree(descriptor);
    return opened(handle);
}

// The access list was given at creation; the owner stays the caller's.
std::string keepAttributes(SystemFile&, const ExistingFile&) { return {}; }

// Permissions there are access lists, which a new file takes from its folder.
std::string setMode(SystemFile&, unsigned) { return {}; }

std::optional<unsigned> modeOf(const SystemFile&) { return std::nullopt; }

std::string replaceFile(SystemFile& file, const std::string&, const std::string& to) {
    const std::wstring name = systemPath(to);
    if (name.empty()) return lastErrorText();
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<unsigned char> space(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(space.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::copy(name.begin(), name.end(), rename->FileName);
    const bool renamed = SetFileInformationByHandle(handleOf(file), FileRenameInfo, rename,
                                                    static_cast<DWORD>(space.size())) != 0;
    const std::string reason = renamed ? std::string() : lastErrorText();
    const std::string closing = file.close();
    return reason.empty() ? closing : reason;
}

}  // namespace emulon::cli
