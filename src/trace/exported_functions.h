// The exported functions by name, in ordinal order, as the .def file lists
// them: the scenario names them in its faults, the route counts their calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace emulon {

enum class ExportedFunction : int {
#define EMULON_EXPORT(ordinal, name, member, decorated, decoratedOrdinal) name,
#include "emulon_exports.inc"
#undef EMULON_EXPORT
};

constexpr std::string_view kExportedFunctionNames[] = {
#define EMULON_EXPORT(ordinal, name, member, decorated, decoratedOrdinal) #name,
#include "emulon_exports.inc"
#undef EMULON_EXPORT
};

constexpr std::size_t kExportedFunctionCount = std::size(kExportedFunctionNames);

constexpr std::string_view nameOf(ExportedFunction function) {
    return kExportedFunctionNames[static_cast<std::size_t>(function)];
}

inline std::optional<ExportedFunction> exportedFunctionNamed(std::string_view name) {
    for (std::size_t i = 0; i < kExportedFunctionCount; ++i) {
        if (kExportedFunctionNames[i] == name) return static_cast<ExportedFunction>(i);
    }
    return std::nullopt;
}

// All but the catalogue listing and the open take a unit handle first.
constexpr bool takesHandle(ExportedFunction function) {
    return function != ExportedFunction::EmulonGetEmulatedDevices && function != ExportedFunction::EmulonOpenUnit;
}

}  // namespace emulon
