// GoogleTest's Notification for mingw's Win32 threading variant, whose libstdc++
// lacks the std::mutex and std::condition_variable that GoogleTest builds its
// own on. Force-included into every C++ file that sees GoogleTest; only
// GoogleTest's own sources need the definition, the tests use the type by
// pointer alone and so stay free of <windows.h>.
#pragma once

#ifdef __cplusplus
#define GTEST_HAS_NOTIFICATION_ 1

#ifdef EMULON_GTEST_DEFINE_NOTIFICATION
#include <windows.h>

namespace testing::internal {

class Notification {
public:
    Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

}  // namespace testing::internal
#else
namespace testing::internal {
class Notification;
}  // namespace testing::internal
#endif
#endif
