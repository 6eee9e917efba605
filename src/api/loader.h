// What the library does when its loader unloads it.
#pragma once

namespace emulon {

// Closes every unit still open, in handle order. Never throws.
void onLibraryUnload() noexcept;

}  // namespace emulon
