// Caller buffers that end right before an inaccessible page: a write one
// element past the end faults at once instead of corrupting something.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emulon::testing {

// Raw pages: `size` accessible bytes that end exactly where the guard page begins.
class GuardedPages {
public:
    explicit GuardedPages(size_t size);
    ~GuardedPages();
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    // The first accessible byte; `size` bytes on, the guard page begins.
    void* begin() const { return end_ - size_; }

private:
    char* base_ = nullptr;  // the mapping, whole pages
    size_t mapped_ = 0;
    char* end_ = nullptr;  // the guard page
    size_t size_ = 0;
};

// `count` elements of T, the last one right before the guard page.
template <typename T>
class GuardedArray {
public:
    explicit GuardedArray(size_t count) : pages_(count * sizeof(T)) {}
    T* data() const { return static_cast<T*>(pages_.begin()); }

private:
    GuardedPages pages_;
};

}  // namespace emulon::testing
