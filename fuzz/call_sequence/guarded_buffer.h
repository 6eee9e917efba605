// A caller's output buffer, exactly as long as a call may legally write (so
// AddressSanitizer catches a write past it), filled with a pattern (so that
// what a call left of the pattern shows which elements it wrote).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace emulon::fuzz {

// What the checks of a call need of an output, whatever its type.
class UntouchedCheck {
public:
    virtual ~UntouchedCheck() = default;
    // Whether nothing at or after element first was written.
    virtual bool untouchedFrom(int32_t first) const = 0;
};

template <typename T>
class GuardedBuffer final : public UntouchedCheck {
public:
    // The same byte throughout, so that filling and checking are memset and
    // memcmp, outside the coverage instrumentation that slows loops down.
    static constexpr unsigned char kPatternByte = 0x5A;

    // present false: the caller passes a null pointer.
    GuardedBuffer(bool present, int32_t length) : length_(present ? std::max<int32_t>(length, 0) : 0) {
        if (!present) return;
        // At least one element, so a zero-length buffer is still a real pointer.
        data_.reset(new T[static_cast<std::size_t>(std::max<int32_t>(length_, 1))]);
        std::memset(data_.get(), kPatternByte, sizeof(T) * static_cast<std::size_t>(std::max<int32_t>(length_, 1)));
    }

    T* get() const { return data_.get(); }
    int32_t length() const { return length_; }

    bool untouchedFrom(int32_t first) const override {
        if (!data_) return true;
        const int32_t end = std::max<int32_t>(length_, 1);
        const int32_t begin = std::min(std::max(first, 0), end);
        if (begin == end) return true;
        const auto* bytes = reinterpret_cast<const unsigned char*>(data_.get() + begin);
        const std::size_t size = sizeof(T) * static_cast<std::size_t>(end - begin);
        // Every byte equals the first, and the first is the pattern's.
        return bytes[0] == kPatternByte && std::memcmp(bytes, bytes + 1, size - 1) == 0;
    }

private:
    int32_t length_;
    std::unique_ptr<T[]> data_;
};

}  // namespace emulon::fuzz
