// The library's exported functions as a caller finds them: by name in a
// loaded copy. The list comes from the library's export definition.
#pragma once

#include "Emulon.h"
#include "support/library_loader.h"

namespace emulon::testing {

struct ExportedName {
    int ordinal;
    const char* name;
    const char* decoratedName;  // the 32-bit Windows stdcall name
    int decoratedOrdinal;
};

inline constexpr ExportedName kExportedNames[] = {
#define EMULON_EXPORT(ordinal, name, member, decorated, decoratedOrdinal) {ordinal, #name, decorated, decoratedOrdinal},
#include "emulon_exports.inc"
#undef EMULON_EXPORT
};

// The entry of a plain name; fails the test and returns the first entry for
// a name that is not exported.
const ExportedName& exportedName(const char* name);

// Every exported function of one loaded copy, typed as the header declares
// it and named as a member without the "Emulon" prefix (openUnit, getValues).
struct LibraryFunctions {
    explicit LibraryFunctions(const LoadedLibrary& library);
    // True when every function was found.
    bool complete() const;

#define EMULON_EXPORT(ordinal, name, member, decorated, decoratedOrdinal) decltype(&::name) member = nullptr;
#include "emulon_exports.inc"
#undef EMULON_EXPORT
};

}  // namespace emulon::testing
