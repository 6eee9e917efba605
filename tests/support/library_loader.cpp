/*
 * Wraps the platform's dynamic loader behind one handle: LoadLibraryA and GetProcAddress on
 * Windows, dlopen and dlsym elsewhere. The constructor does not throw on a failed load but leaves
 * module_ null, so callers check isLoaded() before looking up functions. Pointers obtained from
 * symbol() are valid only while the library stays loaded.
 */
#include "support/library_loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdint>

namespace emulon::testing {

#ifdef _WIN32
// A cross build knows the library's path only in the build machine's terms,
// so the test program looks beside itself.
std::string libraryPath() {
    char program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string path(program, length);
    return path.substr(0, path.find_last_of("\\/") + 1) + EMULON_LIBRARY_FILE;
}
LoadedLibrary::LoadedLibrary() : module_(reinterpret_cast<void*>(LoadLibraryA(libraryPath().c_str()))) {}
void LoadedLibrary::unload() {
    if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
    // Clearing the handle makes a second unload, such as the destructor's after an explicit one,
    // do nothing.
    module_ = nullptr;
}
void* LoadedLibrary::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}
void* LoadedLibrary::ordinal(int number) const {
    // GetProcAddress accepts an ordinal in place of a name when the pointer's value is the number
    // itself: ordinal 5 is passed as address 5, not as the text "5".
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(module_), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(number))));
}
#else
std::string libraryPath() { return EMULON_LIBRARY_PATH; }
// RTLD_NOW resolves undefined functions at load, so a missing one fails here rather than at its
// first call; RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
LoadedLibrary::LoadedLibrary() : module_(dlopen(EMULON_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
void LoadedLibrary::unload() {
    if (module_ != nullptr) dlclose(module_);
    module_ = nullptr;
}
void* LoadedLibrary::symbol(const char* name) const { return dlsym(module_, name); }
void* LoadedLibrary::ordinal(int) const { return nullptr; }
#endif

LoadedLibrary::~LoadedLibrary() { unload(); }

}  // namespace emulon::testing
