// GetModuleHandleW of the absolute path, a Toolhelp snapshot of the threads, and CreateThread
// with a set stack reservation. Windows has no fork.
#include "process_facts.h"

#include <windows.h>

#include <tlhelp32.h>

#include <filesystem>

namespace corvane::test {

bool libraryLoaded(const char* path) {
    std::filesystem::path file = std::filesystem::absolute(std::filesystem::u8path(path));
    file.make_preferred();
    return GetModuleHandleW(file.c_str()) != nullptr;
}

int threadCount() {
    HANDLE const snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    DWORD const self = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize is set.
    entry.dwSize = sizeof entry;
    // The snapshot holds the threads of the whole system, so they are filtered by owner.
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == self ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

namespace {

DWORD WINAPI runWork(void* work) {
    (*static_cast<std::function<void()> const*>(work))();
    return 0;
}

} // namespace

bool runOnStack(std::size_t bytes, std::function<void()> const& work) {
    // Without the flag, `bytes` would set the initially committed size instead of the reservation.
    HANDLE const thread =
        CreateThread(nullptr, bytes, runWork, const_cast<std::function<void()>*>(&work),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

bool canCapAddressSpace() {
    return false;
}

int inChild(std::function<int()> const&) {
    return -1;
}

void capAddressSpace(std::size_t) {}

} // namespace corvane::test
