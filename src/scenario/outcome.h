// Outcome: a value, or the reason there is none.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace emulon::scenario {

// The reason of a failed Outcome, for `return Failure{...};`.
struct Failure {
    std::string reason;
};

template <typename Value>
class Outcome {
public:
    Outcome(Value value) : value_(std::move(value)) {}
    // An empty reason is allowed where none could be formed (out of memory).
    Outcome(Failure failure) : reason_(std::move(failure.reason)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const Value& operator*() const& { return *value_; }
    Value& operator*() & { return *value_; }
    Value&& operator*() && { return *std::move(value_); }
    const Value* operator->() const { return &*value_; }
    // Empty when ok().
    const std::string& reason() const { return reason_; }

private:
    std::optional<Value> value_;
    std::string reason_;
};

}  // namespace emulon::scenario
