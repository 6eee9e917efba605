// What the panel needs of the operating system that the standard library lacks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emulon::panel {

// Fills bytes from the system's cryptographic generator; false when it cannot.
bool systemRandomBytes(uint8_t* bytes, std::size_t count);

}  // namespace emulon::panel
