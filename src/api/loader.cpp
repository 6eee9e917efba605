/*
 * Closes the open units at unload and swallows exceptions, since one leaving a noexcept function
 * would end the process.
 */
#include "api/loader.h"

#include "api/unit_table.h"

namespace emulon {

void onLibraryUnload() noexcept {
    try {
        unitTable().closeAll();
    } catch (...) {
    }
}

}  // namespace emulon
