/*
 * Measures the running process through the Windows API: threads from a system snapshot, memory by
 * walking the address space region by region, free thread-local slots by taking them until none is
 * left and then returning them.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <vector>

#include "stress/process_figures.h"

namespace emulon::testing {

namespace {

int countThreads() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    int threads = 0;
    THREADENTRY32 entry = {};
    // Thread32First fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot holds the threads of the whole system, whatever process id is passed, so
        // the owner has to be compared.
        if (entry.th32OwnerProcessID == self) ++threads;
    }
    CloseHandle(snapshot);
    return threads;
}

}  // namespace

int countFreeThreadSlots() {
    std::vector<DWORD> taken;
    for (DWORD slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc()) taken.push_back(slot);
    for (const DWORD each : taken) TlsFree(each);
    return static_cast<int>(taken.size());
}

ProcessFigures measureProcess() {
    ProcessFigures figures;
    figures.threads = countThreads();
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    auto* address = static_cast<char*>(system.lpMinimumApplicationAddress);
    MEMORY_BASIC_INFORMATION region = {};
    while (address < system.lpMaximumApplicationAddress &&
           VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT) figures.memoryBytes += region.RegionSize;
        // Committed regions count here as well as reserved ones, so this total is never below
        // memoryBytes.
        if (region.State != MEM_FREE) figures.addressSpaceBytes += region.RegionSize;
        address = static_cast<char*>(region.BaseAddress) + region.RegionSize;
    }
    return figures;
}

}  // namespace emulon::testing
