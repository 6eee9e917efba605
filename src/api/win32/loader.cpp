// Loader notifications on Windows. Process detach runs under the loader lock,
// which an ending thread needs: joins there wait only until each worker has
// left the library's code and then end it (see the platform thread layer).
#include "api/loader.h"

#include <windows.h>

#include "platform/module_version.h"
#include "platform/thread.h"

namespace __gnu_cxx {
// The C++ runtime linked into the library sets aside a pool for exceptions
// thrown when memory runs out, and keeps it until the process ends; this
// gives it back (it is the runtime's own hook for leak checkers).
void __freeres();
}  // namespace __gnu_cxx

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    emulon::platform::recordModuleHandle(module);
    if (reason == DLL_PROCESS_DETACH) {
        emulon::platform::setJoinsUnderLoaderLock(true);
        emulon::onLibraryUnload();
        emulon::platform::setJoinsUnderLoaderLock(false);
        // Each load sets aside a new pool, so a host that loads the library
        // again and again would lose one per load; nothing after this point
        // throws. A process that is ending needs nothing given back.
        const bool freeLibrary = reserved == nullptr;
        if (freeLibrary) __gnu_cxx::__freeres();
    }
    return TRUE;
}
