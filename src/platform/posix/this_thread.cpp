#include "platform/this_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace emulon::platform {

uint64_t currentThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

void yieldThread() { std::this_thread::yield(); }

}  // namespace emulon::platform
