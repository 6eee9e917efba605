// Unload on POSIX: dlclose and process exit run static destructors, and a
// worker thread can finish there, so units are closed as usual.
#include "api/loader.h"

namespace emulon {
namespace {

struct UnloadHook {
    ~UnloadHook() { onLibraryUnload(); }
};
const UnloadHook gUnloadHook;

}  // namespace
}  // namespace emulon
