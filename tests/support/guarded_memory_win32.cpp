/*
 * Builds the guarded buffer from one VirtualAlloc region whose last page is made inaccessible.
 */
#include <windows.h>

#include <new>

#include "support/guarded_memory.h"

namespace emulon::testing {

GuardedPages::GuardedPages(size_t size) : size_(size) {
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    // With 4096-byte pages, size 4096 stays at one accessible page, while 4097 takes two.
    const size_t accessible = (size + page - 1) / page * page;
    mapped_ = accessible + page;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base_ == nullptr) throw std::bad_alloc();
    end_ = base_ + accessible;
    // VirtualProtect fails without a place for the old protection, though the value is not used.
    DWORD previous = 0;
    if (!VirtualProtect(end_, page, PAGE_NOACCESS, &previous)) {
        // MEM_RELEASE requires size 0 and frees the whole region.
        VirtualFree(base_, 0, MEM_RELEASE);
        throw std::bad_alloc();
    }
}

GuardedPages::~GuardedPages() { VirtualFree(base_, 0, MEM_RELEASE); }

}  // namespace emulon::testing
