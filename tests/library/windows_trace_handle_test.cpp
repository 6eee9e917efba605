// A program that the host starts inherits no handle of the trace.
#include <windows.h>

#include <string>

#include "library/opt_in_fixture.h"

namespace emulon::testing {
namespace {

class WindowsTraceHandle : public OptInLibrary {};

TEST_F(WindowsTraceHandle, IsNotInherited) {
    trace.set((folder.path() / "calls.jsonl").string());
    load();
    ASSERT_EQ(api().openUnit(0), 1);
    // The process's handles are small multiples of four.
    int found = 0;
    for (uintptr_t value = 4; value < 0x10000; value += 4) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags) || GetFileType(handle) != FILE_TYPE_DISK) continue;
        char path[MAX_PATH] = {};
        const DWORD length = GetFinalPathNameByHandleA(handle, path, MAX_PATH, FILE_NAME_NORMALIZED);
        if (length == 0 || length >= MAX_PATH || std::string(path, length).find("calls.jsonl") == std::string::npos) {
            continue;
        }
        ++found;
        EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    }
    EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace emulon::testing
