/*
 * Turns a set of process figures into one line of text for printing, with byte counts divided by
 * 1024 * 1024, so 2621440 bytes read 2.5 MB.
 */
#include "stress/process_figures.h"

#include <cstdio>

namespace emulon::testing {

std::string describe(const ProcessFigures& figures) {
    constexpr double kMegabyte = 1024.0 * 1024.0;
    char text[128];
    std::snprintf(text, sizeof text, "threads %d, memory %.1f MB, address space %.1f MB", figures.threads,
                  static_cast<double>(figures.memoryBytes) / kMegabyte,
                  static_cast<double>(figures.addressSpaceBytes) / kMegabyte);
    return text;
}

}  // namespace emulon::testing
