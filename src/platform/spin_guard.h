// A guard over an atomic flag, for holds too short to warrant a mutex: the
// recording caches, which one thread at a time should use but an
// application may reach from several.
#pragma once

#include <atomic>

#include "platform/this_thread.h"

namespace emulon::platform {

class SpinGuard {
public:
    explicit SpinGuard(std::atomic_flag& busy) : busy_(busy) {
        while (busy_.test_and_set(std::memory_order_acquire)) yieldThread();
    }
    ~SpinGuard() { busy_.clear(std::memory_order_release); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    std::atomic_flag& busy_;
};

}  // namespace emulon::platform
