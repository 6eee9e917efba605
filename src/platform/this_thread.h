// The calling thread: the number that tells it from the process's other
// threads, and giving the rest of its time slice away.
#pragma once

#include <cstdint>

namespace emulon::platform {

uint64_t currentThreadId();

// Gives the rest of the calling thread's time slice to other threads.
void yieldThread();

}  // namespace emulon::platform
