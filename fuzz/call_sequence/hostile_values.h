// Decoding a fuzzer input into argument values, biased towards the values
// that break drivers: boundaries, signs, extremes, NaN and infinities.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Emulon.h"

namespace emulon::fuzz {

// Reads the input front to back; past its end every byte is 0, so any input
// decodes to some call sequence and a mutation changes only what follows it.
class InputReader {
public:
    InputReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return position_ >= size_; }

    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }

    // A unit handle: mostly 0 to two past the table (the open ones, the
    // closed ones and the first two past it), else the far ends of the
    // 16-bit range.
    int16_t handle() {
        const uint8_t selector = byte();
        if (selector < 200) return static_cast<int16_t>(selector % (EMULON_MAX_UNITS + 3));
        static constexpr std::array<int16_t, 8> kFar = {-32768, -32767, -1, 0, EMULON_MAX_UNITS + 1, 255, 32766, 32767};
        if (selector < 232) return kFar[selector % kFar.size()];
        return static_cast<int16_t>(u16());
    }

    // A code or small number: mostly -64..135 (every enumeration, percent and
    // count limit with its neighbours), else an extreme.
    int16_t code() {
        const uint8_t selector = byte();
        if (selector < 200) return static_cast<int16_t>(selector - 64);
        static constexpr std::array<int16_t, 16> kExtremes = {-32768, -32767, -1001, -101, -100, -2,  -1,    0,
                                                              1,      999,    1000,  1001, 255,  256, 32766, 32767};
        if (selector < 240) return kExtremes[selector % kExtremes.size()];
        return static_cast<int16_t>(u16());
    }

    // A sample count or string length: small, one of the memory sizes of the
    // models and their neighbours, 16-bit, or any 32-bit value.
    int32_t count() {
        const uint8_t selector = byte();
        if (selector < 112) return selector - 16;
        static constexpr std::array<int32_t, 24> kSizes = {-1,
                                                           0,
                                                           1,
                                                           std::numeric_limits<int32_t>::max(),
                                                           std::numeric_limits<int32_t>::min(),
                                                           3839,
                                                           3840,
                                                           7679,
                                                           7680,
                                                           7681,
                                                           8092,
                                                           12238,
                                                           15872,
                                                           24476,
                                                           32767,
                                                           32768,
                                                           65536,
                                                           262144,
                                                           524288,
                                                           1048575,
                                                           1048576,
                                                           2097152,
                                                           4194304,
                                                           4194305};
        if (selector < 200) return kSizes[selector % kSizes.size()];
        if (selector < 240) return u16();
        return static_cast<int32_t>(u32());
    }

    // A float: a small whole or decimal number, a boundary of the signal
    // limits, a special value, or any bit pattern.
    float real() {
        const uint8_t selector = byte();
        if (selector < 64)
            return static_cast<float>(static_cast<int8_t>(byte())) * kDecades[selector % kDecades.size()];
        static constexpr float kInf = std::numeric_limits<float>::infinity();
        static const std::array<float, 20> kSpecial = {std::numeric_limits<float>::quiet_NaN(),
                                                       -std::numeric_limits<float>::quiet_NaN(),
                                                       kInf,
                                                       -kInf,
                                                       std::numeric_limits<float>::max(),
                                                       std::numeric_limits<float>::lowest(),
                                                       std::numeric_limits<float>::min(),
                                                       std::numeric_limits<float>::denorm_min(),
                                                       -0.0f,
                                                       0.0f,
                                                       1e11f,
                                                       std::nextafter(1e11f, kInf),
                                                       100.0f,
                                                       std::nextafter(100.0f, kInf),
                                                       -100.0f,
                                                       std::nextafter(-100.0f, -kInf),
                                                       1e-30f,
                                                       1e30f,
                                                       0.001f,
                                                       4e9f};
        if (selector < 200) return kSpecial[selector % kSpecial.size()];
        const uint32_t bits = u32();
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    static constexpr std::array<float, 8> kDecades = {1.0f, 0.01f, 0.1f, 10.0f, 1e3f, 1e6f, 1e9f, 1e-6f};

    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

}  // namespace emulon::fuzz
