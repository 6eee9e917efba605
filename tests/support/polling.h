// Generous polling for results that another thread produces.
#pragma once

#include <chrono>
#include <thread>

namespace emulon::testing {

// Polls until condition() holds or 20 s have passed; returns its last value.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace emulon::testing
