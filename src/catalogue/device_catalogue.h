// DeviceCatalogue: the emulated models, in catalogue-index order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "catalogue/device_descriptor.h"

namespace emulon {

constexpr int32_t kCatalogueSize = 12;

class DeviceCatalogue {
public:
    // The process-wide catalogue, built when the library is loaded.
    static const DeviceCatalogue& instance();

    int32_t size() const { return static_cast<int32_t>(entries_.size()); }
    // index must already have been checked against size().
    const DeviceDescriptor& at(int32_t index) const { return entries_[static_cast<std::size_t>(index)]; }

    DeviceCatalogue();

private:
    std::array<DeviceDescriptor, kCatalogueSize> entries_;
};

}  // namespace emulon
