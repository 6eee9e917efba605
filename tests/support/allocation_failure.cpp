/*
 * Replaces the global operator new and delete with malloc and free versions governed by one atomic
 * flag. AllocationFailure raises the flag when constructed and lowers it when destroyed; in
 * between, the throwing forms throw std::bad_alloc and the nothrow forms return null, on whichever
 * thread they are called. The deletes ignore the flag, so existing blocks can still be released
 * during a simulated shortage.
 */
#include "support/allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace emulon::testing {

namespace {
std::atomic<bool> gFailAllocations{false};
}  // namespace

AllocationFailure::AllocationFailure() { gFailAllocations.store(true); }
AllocationFailure::~AllocationFailure() { gFailAllocations.store(false); }

}  // namespace emulon::testing

// Replaces the program's allocator so that a test can exhaust memory on demand.
void* operator new(std::size_t size) {
    if (emulon::testing::gFailAllocations.load()) throw std::bad_alloc();
    // malloc(0) may return null, which would look like exhaustion here, while operator new must
    // return a non-null pointer even for size 0.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (emulon::testing::gFailAllocations.load()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
