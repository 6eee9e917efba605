// What only the Windows DLL offers: calls through the decorated names and the
// ordinals, and the version resource. The export table itself is checked by
// reading the DLL (check_pe_tables.cmake).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/library_functions.h"
#include "support/project_version.h"

namespace emulon::testing {
namespace {

// Each function is fetched twice, once by its decorated name and once by ordinal, and both
// pointers work on the same loaded library. The handles show it: a unit opened through one pointer
// is read or closed through the other.
TEST(WindowsExports, CallsThroughDecoratedNamesAndOrdinals) {
    LoadedLibrary library;
    ASSERT_TRUE(library.isLoaded());
    const ExportedName& open = exportedName("EmulonOpenUnit");
    const ExportedName& info = exportedName("EmulonGetUnitInfo");
    const ExportedName& close = exportedName("EmulonCloseUnit");
    const auto openByName = library.function<decltype(&EmulonOpenUnit)>(open.decoratedName);
    const auto openByOrdinal = reinterpret_cast<decltype(&EmulonOpenUnit)>(library.ordinal(open.ordinal));
    const auto infoByName = library.function<decltype(&EmulonGetUnitInfo)>(info.decoratedName);
    // Takes decoratedOrdinal where the open and close calls take ordinal, so the test calls
    // through both ordinal fields of ExportedName.
    const auto infoByOrdinal = reinterpret_cast<decltype(&EmulonGetUnitInfo)>(library.ordinal(info.decoratedOrdinal));
    const auto closeByName = library.function<decltype(&EmulonCloseUnit)>(close.decoratedName);
    const auto closeByOrdinal = reinterpret_cast<decltype(&EmulonCloseUnit)>(library.ordinal(close.ordinal));
    ASSERT_TRUE(openByName && openByOrdinal && infoByName && infoByOrdinal && closeByName && closeByOrdinal);

    // Handles count up across the two pointers: model 9 gets handle 1 by name, then model 10 gets
    // handle 2 by ordinal.
    EXPECT_EQ(openByName(9), 1);
    EXPECT_EQ(openByOrdinal(10), 2);
    char name[80] = {};
    // The result is the length of the text without its terminating NUL: "ZT3D" gives 4.
    EXPECT_EQ(infoByName(1, name, sizeof name, EMULON_INFO_MODEL_NAME), 4);
    EXPECT_STREQ(name, "ZT3D");
    EXPECT_EQ(infoByOrdinal(2, name, sizeof name, EMULON_INFO_MODEL_NAME), 4);
    EXPECT_STREQ(name, "ZT1B");
    EXPECT_EQ(closeByName(1), 1);
    // Handle 1 was closed by name just above, so closing it again by ordinal gives 0. Handle 2 is
    // still open and gives 1.
    EXPECT_EQ(closeByOrdinal(1), 0);
    EXPECT_EQ(closeByOrdinal(2), 1);
}

// The resource as any Windows tool reads it, independently of the driver's own reading.
TEST(WindowsExports, VersionResourceCarriesTheProjectVersion) {
    const std::string path = libraryPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << path;
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // VerQueryValueA returns pointers into block and copies nothing, so block must outlive fixed,
    // translation and text.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (kVersionMajor << 16) | kVersionMinor);
    EXPECT_EQ(fixed->dwFileVersionLS, (kVersionPatch << 16) | kVersionTweak);

    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // One entry is two WORDs, a language and a code page, so at least 4 bytes are needed before
    // both are read.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0809);
    EXPECT_EQ(translation[1], 1200);

    char* text = nullptr;
    // The block's name is the translation pair in hexadecimal: 0x0809, then 1200, which is 0x04b0.
    // A change to either must be made in both places.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\080904b0\\FileVersion", reinterpret_cast<void**>(&text),
                               &length));
    EXPECT_STREQ(text, kDriverVersion);

    LoadedLibrary library;
    const auto getUnitInfo = library.function<decltype(&EmulonGetUnitInfo)>("EmulonGetUnitInfo");
    ASSERT_NE(getUnitInfo, nullptr);
    char reported[80] = {};
    // Handle 0 names no unit, yet the driver version can be read with nothing opened.
    EXPECT_EQ(getUnitInfo(0, reported, sizeof reported, EMULON_INFO_DRIVER_VERSION), kDriverVersionLength);
    EXPECT_STREQ(reported, text);
}

}  // namespace
}  // namespace emulon::testing
