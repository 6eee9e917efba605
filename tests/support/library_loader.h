// Loads the built driver library by path and finds its functions by name.
#pragma once

#include <string>

#include "Emulon.h"

namespace emulon::testing {

// Where the built library is: its path on POSIX; on Windows the file beside
// the test program, where the build copies it.
std::string libraryPath();

class LoadedLibrary {
public:
    LoadedLibrary();  // loads libraryPath()
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool isLoaded() const { return module_ != nullptr; }
    void unload();
    void* symbol(const char* name) const;
    // Windows only: the function exported under an ordinal; nullptr elsewhere.
    void* ordinal(int number) const;

    template <typename Function>
    Function function(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    void* module_;
};

}  // namespace emulon::testing
