#include "memory_advice.h"

namespace emulon::cli {

// Windows gives large pages only to a process holding the right to lock
// memory, and only to memory allocated as such: no advice to give here.
void adviseHugePages(void* start, std::size_t bytes) {
    (void)start;
    (void)bytes;
}

}  // namespace emulon::cli
