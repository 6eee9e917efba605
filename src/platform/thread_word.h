// One machine word of storage per thread, zero in a thread until it sets it.
//
// The library keeps its per-thread state in these rather than in thread_local
// variables: a DLL built by mingw-w64 emulates thread_local with a system TLS
// slot that it never gives back, so a host that loads and unloads the library
// about a thousand times would run out of slots and be aborted. A ThreadWord
// takes its slot when it is constructed and gives it back when it is
// destroyed, with the library's other statics, at unload.
#pragma once

#include <cstdint>

namespace emulon::platform {

class ThreadWord {
public:
    // Without a slot left in the process, get() is always 0 and set() does
    // nothing: the state it holds then lives for one use only.
    ThreadWord() noexcept;
    ~ThreadWord();
    ThreadWord(const ThreadWord&) = delete;
    ThreadWord& operator=(const ThreadWord&) = delete;

    uintptr_t get() const noexcept;
    void set(uintptr_t value) noexcept;

private:
    bool valid_ = false;
    unsigned long slot_ = 0;
};

}  // namespace emulon::platform
