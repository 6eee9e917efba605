#include "catalogue/device_catalogue.h"

#include "catalogue/builtin_models.h"

namespace emulon {

namespace {
// Built during static initialisation, so before any exported function can run.
const DeviceCatalogue gCatalogue;
}  // namespace

DeviceCatalogue::DeviceCatalogue() {
    for (int32_t i = 0; i < kCatalogueSize; ++i) entries_[static_cast<std::size_t>(i)] = kBuiltinModels[i];
}

const DeviceCatalogue& DeviceCatalogue::instance() { return gCatalogue; }

}  // namespace emulon
