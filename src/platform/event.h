// A manual-reset event: stays signalled until reset, wakes every waiter.
#pragma once

#include <cstdint>
#include <memory>

namespace emulon::platform {

class ManualResetEvent {
public:
    ManualResetEvent();  // non-signalled; throws std::bad_alloc or std::system_error
    ~ManualResetEvent();
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void set();
    void reset();
    void wait();
    // Returns true when the event was signalled within timeoutMs.
    bool waitFor(uint32_t timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace emulon::platform
