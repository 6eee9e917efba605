/*
 * Keeps one pointer-sized value per thread in a Win32 TLS slot; it reads as 0 before a thread's
 * first set(), and also when no slot could be had.
 */
#include "platform/thread_word.h"

#include <windows.h>

namespace emulon::platform {

ThreadWord::ThreadWord() noexcept {
    const DWORD slot = TlsAlloc();
    valid_ = slot != TLS_OUT_OF_INDEXES;
    if (valid_) slot_ = slot;
}

ThreadWord::~ThreadWord() {
    if (valid_) TlsFree(slot_);
}

uintptr_t ThreadWord::get() const noexcept { return valid_ ? reinterpret_cast<uintptr_t>(TlsGetValue(slot_)) : 0; }

void ThreadWord::set(uintptr_t value) noexcept {
    if (valid_) TlsSetValue(slot_, reinterpret_cast<void*>(value));
}

}  // namespace emulon::platform
