// A caller's output buffer, exactly as long as a call may legally write (so
// AddressSanitizer catches a write past it), filled with a pattern (so that
// what a call left of the pattern shows which elements it wrote).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

namespace emulon::fuzz {

template <typename T>
class GuardedBuffer {
public:
    static constexpr T kPattern = static_cast<T>(0x5A5A5A5A);

    // present false: the caller passes a null pointer.
    GuardedBuffer(bool present, int32_t length) : length_(present ? std::max<int32_t>(length, 0) : 0) {
        if (!present) return;
        // At least one element, so a zero-length buffer is still a real pointer.
        data_.reset(new T[static_cast<std::size_t>(std::max<int32_t>(length_, 1))]);
        std::fill(data_.get(), data_.get() + std::max<int32_t>(length_, 1), kPattern);
    }

    T* get() const { return data_.get(); }
    int32_t length() const { return length_; }

    // Whether nothing at or after element first was written.
    bool untouchedFrom(int32_t first) const {
        if (!data_) return true;
        const int32_t end = std::max<int32_t>(length_, 1);
        return std::all_of(data_.get() + std::min(std::max(first, 0), end), data_.get() + end,
                           [](T value) { return value == kPattern; });
    }

private:
    int32_t length_;
    std::unique_ptr<T[]> data_;
};

}  // namespace emulon::fuzz
