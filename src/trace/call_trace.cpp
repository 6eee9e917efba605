#include "trace/call_trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/append_file.h"
#include "platform/environment.h"
#include "platform/this_thread.h"
#include "platform/thread_word.h"
#include "trace/excerpt.h"
#include "trace/refusal.h"

namespace emulon::trace {

namespace detail {
std::atomic<int> gState{Unread};
}  // namespace detail

namespace {

// The calling thread's current CallReason.
platform::ThreadWord gCurrentReason;

CallReason* currentReason() { return reinterpret_cast<CallReason*>(gCurrentReason.get()); }

std::unique_ptr<platform::AppendFile> gFile;
// Written before the state turns On, and read only once it is.
bool gRefusalsOnly = false;
// Guards gFile and the order of lines: the exported functions are called
// from one thread at a time, but an application may break that rule.
std::atomic_flag gWriting = ATOMIC_FLAG_INIT;

class WriteLock {
public:
    WriteLock() {
        while (gWriting.test_and_set(std::memory_order_acquire)) platform::yieldThread();
    }
    ~WriteLock() { gWriting.clear(std::memory_order_release); }
};

// Opens the file for appending; the state says whether that worked.
int openTrace(const char* path) {
    gFile = path != nullptr ? platform::AppendFile::open(path) : nullptr;
    return gFile != nullptr ? detail::On : detail::Off;
}

void closeTrace() { gFile.reset(); }

void keepReason(const char* text, std::size_t length) {
    if (CallReason* reason = currentReason()) reason->keep(text, length);
}

using Line = nlohmann::ordered_json;

std::string textOf(const Line& line) {
    // Invalid UTF-8 in a reason (a file name, say) is replaced, not thrown at.
    return line.dump(-1, ' ', false, Line::error_handler_t::replace) + "\n";
}

// The line's text, at most what the system appends whole, so that lines of
// processes sharing the file never interleave. Only the reason can make it
// longer, and only the reason is cut.
std::string boundedText(Line& line) {
    std::string text = textOf(line);
    if (text.size() <= platform::kAtomicAppendBytes || !line.contains("reason")) return text;
    // The longest start of the reason that fits, found by halving.
    const std::string reason = line["reason"].get<std::string>();
    std::size_t fits = 0;
    std::size_t tooLong = reason.size();
    while (tooLong - fits > 1) {
        const std::size_t kept = fits + (tooLong - fits) / 2;
        bool cut = false;
        line["reason"] = std::string(cutText(reason, kept, &cut)) + "...";
        (textOf(line).size() <= platform::kAtomicAppendBytes ? fits : tooLong) = kept;
    }
    bool cut = false;
    line["reason"] = std::string(cutText(reason, fits, &cut)) + "...";
    return textOf(line);
}

nlohmann::ordered_json valueOf(const Argument& argument) {
    switch (argument.kind) {
        case Argument::Kind::Integer:
            return argument.integer;
        case Argument::Kind::Real:
            return argument.real;
        default:
            return argument.integer != 0 ? nlohmann::ordered_json("non-null") : nlohmann::ordered_json(nullptr);
    }
}

}  // namespace

namespace detail {

int start() noexcept {
    int expected = Unread;
    if (gState.compare_exchange_strong(expected, Starting, std::memory_order_acq_rel)) {
        int state = Off;
        try {
            const auto path = platform::environmentVariable(kTraceVariable);
            gRefusalsOnly = platform::environmentVariable(kRefusalsOnlyVariable) == std::optional<std::string>("1");
            if (path) state = openTrace(path->c_str());
        } catch (...) {
            state = Off;
        }
        gState.store(state, std::memory_order_release);
        return state;
    }
    // Another thread is reading the variable.
    while ((expected = gState.load(std::memory_order_acquire)) == Starting) platform::yieldThread();
    return expected;
}

}  // namespace detail

bool writesLine(int64_t result, const CallReason& reason) noexcept {
    return !gRefusalsOnly || (result == 0 && !reason.answersNotYet());
}

CallReason::CallReason() noexcept : outer_(currentReason()) { gCurrentReason.set(reinterpret_cast<uintptr_t>(this)); }

CallReason::~CallReason() { gCurrentReason.set(reinterpret_cast<uintptr_t>(outer_)); }

bool CallReason::keep(const char* text, std::size_t length) noexcept {
    if (recorded_) return false;
    length = std::min(length, kReasonCapacity - 1);
    std::memcpy(text_, text, length);
    text_[length] = '\0';
    recorded_ = true;
    return true;
}

void recordReason(const std::string& text) noexcept { keepReason(text.data(), text.size()); }
void recordReason(const char* text) noexcept { keepReason(text, std::strlen(text)); }

void recordNotYet(const char* text) noexcept {
    CallReason* reason = currentReason();
    if (reason != nullptr && reason->keep(text, std::strlen(text))) reason->markNotYet();
}

void writeCall(const char* function, std::initializer_list<Argument> arguments, int64_t result, uint32_t tick,
               const CallReason& reason, uint32_t delayedMs) noexcept {
    try {
        nlohmann::ordered_json line;
        line["tick"] = tick;
        line["thread"] = platform::currentThreadId();
        line["function"] = function;
        nlohmann::ordered_json& named = line["arguments"] = nlohmann::ordered_json::object();
        for (const Argument& argument : arguments) named[argument.name] = valueOf(argument);
        line["result"] = result;
        if (result == 0) line["reason"] = reason.text() != nullptr ? reason.text() : "no reason was recorded";
        if (delayedMs != 0) line["delayed_ms"] = delayedMs;
        const std::string text = boundedText(line);

        WriteLock lock;
        if (gFile == nullptr) return;
        if (!gFile->append(text.data(), text.size())) {
            closeTrace();
            detail::gState.store(detail::Off, std::memory_order_release);
        }
    } catch (...) {
        // A line that cannot be formed is left out; the call is not failed.
    }
}

void restartForTesting(const char* path) {
    WriteLock lock;
    closeTrace();
    detail::gState.store(openTrace(path), std::memory_order_release);
}

}  // namespace emulon::trace

namespace emulon {

int refuse(const char* format, ...) noexcept {
    if (!trace::active()) return 0;
    char text[trace::kReasonCapacity];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length >= 0) trace::recordReason(text);
    return 0;
}

int notYet(const char* reason) noexcept {
    if (trace::active()) trace::recordNotYet(reason);
    return 0;
}

}  // namespace emulon
