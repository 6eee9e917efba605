/*
 * Expands the export list twice, once to look up each function and once to check the results, so a
 * new list entry is covered by both without changes here.
 */
#include "support/library_functions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace emulon::testing {

const ExportedName& exportedName(const char* name) {
    for (const ExportedName& entry : kExportedNames) {
        if (std::strcmp(entry.name, name) == 0) return entry;
    }
    ADD_FAILURE() << name << " is not exported";
    // ADD_FAILURE records the failure but does not leave the function, so a valid reference must
    // still be returned.
    return kExportedNames[0];
}

LibraryFunctions::LibraryFunctions(const LoadedLibrary& library) {
// The list's name serves both as the lookup string and, through decltype, as the pointer type; a
// failed lookup leaves null for complete() to find.
#define EMULON_EXPORT(ordinal, name, member, decorated, decoratedOrdinal) \
    member = library.function<decltype(&::name)>(#name);
#include "emulon_exports.inc"
#undef EMULON_EXPORT
}

bool LibraryFunctions::complete() const {
    bool found = true;
#define EMULON_EXPORT(ordinal, name, member, decorated, decoratedOrdinal) found = found && member != nullptr;
#include "emulon_exports.inc"
#undef EMULON_EXPORT
    return found;
}

}  // namespace emulon::testing
