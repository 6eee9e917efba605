/*
 * Finds the FileVersion text of a module by going from its handle to its path, then to the version
 * resource in that file; a step that fails gives an empty text. recordModuleHandle must run first,
 * since a null handle stands for the program's executable.
 */
#include "platform/module_version.h"

#include <windows.h>

#include <atomic>
#include <vector>

namespace emulon::platform {

namespace {
std::atomic<HMODULE> gModule{nullptr};
constexpr DWORD kPathCapacity = 256;
}  // namespace

void recordModuleHandle(void* module) { gModule.store(static_cast<HMODULE>(module)); }

std::string moduleVersionText() {
    char path[kPathCapacity] = {};
    if (GetModuleFileNameA(gModule.load(), path, kPathCapacity) == 0) return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return {};
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data())) return {};
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\StringFileInfo\\080904b0\\FileVersion", reinterpret_cast<void**>(&value),
                        &length) ||
        value == nullptr) {
        return {};
    }
    // value points into block, so the text is copied out before block is freed.
    return std::string(value);
}

}  // namespace emulon::platform
