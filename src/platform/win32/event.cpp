/*
 * Wraps a Win32 event that starts unset; once set() is called, waits return at once, for every
 * waiting thread, until reset().
 */
#include "platform/event.h"

#include <windows.h>

#include <system_error>

namespace emulon::platform {

struct ManualResetEvent::Impl {
    HANDLE handle;
};

ManualResetEvent::ManualResetEvent() : impl_(std::make_unique<Impl>()) {
    impl_->handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // A throw here skips the destructor, so CloseHandle does not meet the null handle.
    if (impl_->handle == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
    }
}

ManualResetEvent::~ManualResetEvent() { CloseHandle(impl_->handle); }

void ManualResetEvent::set() { SetEvent(impl_->handle); }
void ManualResetEvent::reset() { ResetEvent(impl_->handle); }
void ManualResetEvent::wait() { WaitForSingleObject(impl_->handle, INFINITE); }

// 0 only tests the state, while 4294967295 equals INFINITE and waits without a limit.
bool ManualResetEvent::waitFor(uint32_t timeoutMs) {
    return WaitForSingleObject(impl_->handle, timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace emulon::platform
