// Calls of a unit whose scenario fails some of them by probability, run in a
// process of its own: argv[1] gets one character per call, '1' for success.
#include <cstdio>
#include <fstream>

#include "support/library_functions.h"
#include "support/library_loader.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 1;
    }
    emulon::testing::LoadedLibrary library;
    if (!library.isLoaded()) return 2;
    const emulon::testing::LibraryFunctions api(library);
    if (!api.complete()) return 3;
    const int16_t handle = api.openUnit(0);
    if (handle == 0) return 4;
    std::ofstream out(argv[1], std::ios::binary);
    for (int call = 0; call < 200; ++call) out << (api.getMaxOversample(handle, nullptr) == 1 ? '1' : '0');
    api.closeUnit(handle);
    return out ? 0 : 5;
}
