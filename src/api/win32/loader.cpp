// Loader notifications on Windows. Process detach runs under the loader lock,
// which an ending thread needs: joins there wait only until each worker has
// left the library's code and then end it (see the platform thread layer).
#include "api/loader.h"

#include <windows.h>

#include "platform/module_version.h"
#include "platform/thread.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    emulon::platform::recordModuleHandle(module);
    if (reason == DLL_PROCESS_DETACH) {
        emulon::platform::setJoinsUnderLoaderLock(true);
        emulon::onLibraryUnload();
        emulon::platform::setJoinsUnderLoaderLock(false);
    }
    return TRUE;
}
