// The call trace: one JSON line per exported call, appended to the file
// that EMULON_TRACE names, with a reason for every 0. Read once, at the
// first call after the library is loaded; off when the variable is unset.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "trace/opt_in_variables.h"

namespace emulon::trace {

namespace detail {
enum State : int { Unread, Starting, Off, On };
extern std::atomic<int> gState;
int start() noexcept;
}  // namespace detail

// Whether calls are traced; the first use reads the variable.
inline bool active() noexcept {
    const int state = detail::gState.load(std::memory_order_acquire);
    if (state == detail::On) return true;
    if (state == detail::Off) return false;
    return detail::start() == detail::On;
}

// One argument of a traced call. Pointers are shown as null or not.
struct Argument {
    enum class Kind { Integer, Real, Pointer };
    Argument(const char* argumentName, int16_t value) : name(argumentName), kind(Kind::Integer), integer(value) {}
    Argument(const char* argumentName, int32_t value) : name(argumentName), kind(Kind::Integer), integer(value) {}
    Argument(const char* argumentName, float value) : name(argumentName), kind(Kind::Real), real(value) {}
    Argument(const char* argumentName, const void* value)
        : name(argumentName), kind(Kind::Pointer), integer(value != nullptr ? 1 : 0) {}

    const char* name;
    Kind kind;
    int64_t integer = 0;
    double real = 0.0;
};

constexpr std::size_t kReasonCapacity = 1024;

// The reason of a traced call, made on the calling thread's stack where the
// call begins. While it lives, the first reason recorded on that thread is
// kept in it; a refusal on another thread (a worker's) belongs to no call.
class CallReason {
public:
    CallReason() noexcept;
    ~CallReason();
    CallReason(const CallReason&) = delete;
    CallReason& operator=(const CallReason&) = delete;

    // The reason, or nullptr when none was recorded.
    const char* text() const noexcept { return recorded_ ? text_ : nullptr; }
    // Whether the reason explains a 0 that answers "not yet" (recordNotYet).
    bool answersNotYet() const noexcept { return notYet_; }
    // Whether this reason was kept: false when the call had one already.
    bool keep(const char* text, std::size_t length) noexcept;
    void markNotYet() noexcept { notYet_ = true; }

private:
    CallReason* outer_;  // the thread's call that was current before this one
    bool recorded_ = false;
    bool notYet_ = false;
    char text_[kReasonCapacity];
};

// Keeps text as the reason of the calling thread's call, unless it has one.
void recordReason(const std::string& text) noexcept;
void recordReason(const char* text) noexcept;
// As recordReason, for a 0 that answers "not yet" rather than refusing.
void recordNotYet(const char* text) noexcept;
// Whether the line of a call with this result and reason is written.
bool writesLine(int64_t result, const CallReason& reason) noexcept;
// Writes the line of a call that began at tick, with its reason when the
// result is 0, and the ms a scenario delayed it by when not 0. A file that
// cannot be written switches the trace off.
void writeCall(const char* function, std::initializer_list<Argument> arguments, int64_t result, uint32_t tick,
               const CallReason& reason, uint32_t delayedMs = 0) noexcept;

// Test seam: traces into path from now on (nullptr: off), as if the
// variable had named it at the first call.
void restartForTesting(const char* path);

}  // namespace emulon::trace
