// Advice to the system on how a large buffer will be used.
#pragma once

#include <cstddef>

namespace emulon::cli {

// A capture buffer about to be written whole: backed by huge pages where the
// system offers them, so that its first touch faults a few pages instead of
// thousands. Only advice: nothing changes where the system has none.
void adviseHugePages(void* start, std::size_t bytes);

}  // namespace emulon::cli
