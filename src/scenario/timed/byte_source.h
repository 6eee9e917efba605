// The bytes of a recording file, read at offsets: the readers take only the
// parts they need, so that a large file is never held whole beside its samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace emulon::scenario {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Exactly `count` bytes from `offset`; false when the source ends before
    // them or cannot be read.
    virtual bool readAt(uint64_t offset, char* out, std::size_t count) = 0;
};

// Bytes held in memory (tests, the fuzzer); they outlive the source.
class MemoryBytes : public ByteSource {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    bool readAt(uint64_t offset, char* out, std::size_t count) override {
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        if (count != 0) std::memcpy(out, bytes_.data() + offset, count);
        return true;
    }

private:
    std::string_view bytes_;
};

// Little-endian fields of the binary formats, whatever the host's order.
inline uint16_t littleU16(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t littleU32(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace emulon::scenario
