#include "memory_advice.h"

#include <sys/mman.h>

#include <cstdint>

namespace emulon::cli {

void adviseHugePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    // The whole huge pages within the buffer; the advice fails harmlessly
    // where transparent huge pages are off.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (first + bytes) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace emulon::cli
