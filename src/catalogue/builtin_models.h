// The built-in descriptors from which the catalogue is copied.
#pragma once

#include "catalogue/device_catalogue.h"

namespace emulon {

extern const DeviceDescriptor kBuiltinModels[kCatalogueSize];

}  // namespace emulon
