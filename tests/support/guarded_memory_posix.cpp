/*
 * Builds the guarded buffer from one anonymous mapping whose last page loses all access.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "support/guarded_memory.h"

namespace emulon::testing {

GuardedPages::GuardedPages(size_t size) : size_(size) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, size 5000 gives 8192 accessible bytes, and
    // begin() lies 3192 bytes into the mapping.
    const size_t accessible = (size + page - 1) / page * page;
    mapped_ = accessible + page;
    void* mapping = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<char*>(mapping);
    end_ = base_ + accessible;
    if (mprotect(end_, page, PROT_NONE) != 0) {
        // The destructor does not run when a constructor throws, so the mapping is released here.
        munmap(base_, mapped_);
        throw std::bad_alloc();
    }
}

GuardedPages::~GuardedPages() { munmap(base_, mapped_); }

}  // namespace emulon::testing
