// What only the Windows DLL offers: the decorated names, the ordinals and the
// version resource.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/library_loader.h"

namespace emulon::testing {
namespace {

struct Export {
    int ordinal;  // of the plain name; the decorated name has ordinal + 18
    const char* plainName;
    const char* decoratedName;
};

const Export kExports[] = {
    {1, "EmulonCloseUnit", "_EmulonCloseUnit@4"},
    {2, "EmulonGetEmulatedDevices", "_EmulonGetEmulatedDevices@12"},
    {3, "EmulonGetMaxOversample", "_EmulonGetMaxOversample@8"},
    {4, "EmulonGetMinMaxADC", "_EmulonGetMinMaxADC@12"},
    {5, "EmulonGetTimebase", "_EmulonGetTimebase@28"},
    {6, "EmulonGetTimebaseStateless", "_EmulonGetTimebaseStateless@40"},
    {7, "EmulonGetTimesAndValues", "_EmulonGetTimesAndValues@36"},
    {8, "EmulonGetUnitInfo", "_EmulonGetUnitInfo@16"},
    {9, "EmulonGetValues", "_EmulonGetValues@28"},
    {10, "EmulonOpenUnit", "_EmulonOpenUnit@4"},
    {11, "EmulonReady", "_EmulonReady@4"},
    {12, "EmulonRunBlock", "_EmulonRunBlock@20"},
    {13, "EmulonRunStreaming", "_EmulonRunStreaming@16"},
    {14, "EmulonSetChannel", "_EmulonSetChannel@20"},
    {15, "EmulonSetEts", "_EmulonSetEts@16"},
    {16, "EmulonSetSiggen", "_EmulonSetSiggen@28"},
    {17, "EmulonSetTrigger", "_EmulonSetTrigger@24"},
    {18, "EmulonStop", "_EmulonStop@4"},
};

TEST(WindowsExports, EveryFunctionUnderItsPlainNameDecoratedNameAndOrdinals) {
    LoadedLibrary library;
    ASSERT_TRUE(library.isLoaded());
    for (const Export& entry : kExports) {
        SCOPED_TRACE(entry.plainName);
        void* const function = library.symbol(entry.plainName);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(library.symbol(entry.decoratedName), function);
        EXPECT_EQ(library.ordinal(entry.ordinal), function);
        EXPECT_EQ(library.ordinal(entry.ordinal + 18), function);
    }
    EXPECT_EQ(library.ordinal(37), nullptr);
}

TEST(WindowsExports, CallsThroughDecoratedNamesAndOrdinals) {
    LoadedLibrary library;
    ASSERT_TRUE(library.isLoaded());
    const auto openByName = library.function<decltype(&EmulonOpenUnit)>("_EmulonOpenUnit@4");
    const auto openByOrdinal = reinterpret_cast<decltype(&EmulonOpenUnit)>(library.ordinal(10));
    const auto infoByName = library.function<decltype(&EmulonGetUnitInfo)>("_EmulonGetUnitInfo@16");
    const auto infoByOrdinal = reinterpret_cast<decltype(&EmulonGetUnitInfo)>(library.ordinal(26));
    const auto closeByName = library.function<decltype(&EmulonCloseUnit)>("_EmulonCloseUnit@4");
    const auto closeByOrdinal = reinterpret_cast<decltype(&EmulonCloseUnit)>(library.ordinal(1));
    ASSERT_TRUE(openByName && openByOrdinal && infoByName && infoByOrdinal && closeByName && closeByOrdinal);

    EXPECT_EQ(openByName(9), 1);
    EXPECT_EQ(openByOrdinal(10), 2);
    char name[80] = {};
    EXPECT_EQ(infoByName(1, name, sizeof name, EMULON_INFO_MODEL_NAME), 4);
    EXPECT_STREQ(name, "ZT3D");
    EXPECT_EQ(infoByOrdinal(2, name, sizeof name, EMULON_INFO_MODEL_NAME), 4);
    EXPECT_STREQ(name, "ZT1B");
    EXPECT_EQ(closeByName(1), 1);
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
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00060000u);

    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0809);
    EXPECT_EQ(translation[1], 1200);

    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\080904b0\\FileVersion", reinterpret_cast<void**>(&text),
                               &length));
    EXPECT_STREQ(text, "1, 0, 6, 0");

    LoadedLibrary library;
    const auto getUnitInfo = library.function<decltype(&EmulonGetUnitInfo)>("EmulonGetUnitInfo");
    ASSERT_NE(getUnitInfo, nullptr);
    char reported[80] = {};
    EXPECT_EQ(getUnitInfo(0, reported, sizeof reported, EMULON_INFO_DRIVER_VERSION), 10);
    EXPECT_STREQ(reported, text);
}

}  // namespace
}  // namespace emulon::testing
