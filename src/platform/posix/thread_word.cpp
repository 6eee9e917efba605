/*
 * Keeps each thread's word as the pointer value of a pthread key, with valid_ guarding every use
 * of that key.
 */
#include "platform/thread_word.h"

#include <pthread.h>

namespace emulon::platform {

static_assert(sizeof(pthread_key_t) <= sizeof(unsigned long), "a key must fit the slot field");

ThreadWord::ThreadWord() noexcept {
    pthread_key_t key;
    // With no destructor given, nothing a word points to is released when its thread exits.
    valid_ = pthread_key_create(&key, nullptr) == 0;
    if (valid_) slot_ = key;
}

ThreadWord::~ThreadWord() {
    if (valid_) pthread_key_delete(static_cast<pthread_key_t>(slot_));
}

uintptr_t ThreadWord::get() const noexcept {
    return valid_ ? reinterpret_cast<uintptr_t>(pthread_getspecific(static_cast<pthread_key_t>(slot_))) : 0;
}

void ThreadWord::set(uintptr_t value) noexcept {
    if (valid_) pthread_setspecific(static_cast<pthread_key_t>(slot_), reinterpret_cast<void*>(value));
}

}  // namespace emulon::platform
