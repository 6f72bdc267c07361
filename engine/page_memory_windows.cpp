// Pages from VirtualAlloc. Blocks of 2 MiB and more are large pages when the process holds the
// privilege to lock memory (SeLockMemoryPrivilege, which Windows grants to no account by
// default), otherwise ordinary pages at a 2 MiB aligned start. Cached blocks of ordinary pages
// are marked MEM_RESET; large pages are never paged out and stay as they are.
#include <cstdint>

#include <windows.h>

#include "engine/page_system.h"

namespace corvane::pages {

namespace {

// True when the process token holds SeLockMemoryPrivilege, enabled, and the system's large
// page is a divisor of 2 MiB.
bool mayUseLargePages() noexcept {
    SIZE_T const large = GetLargePageMinimum();
    if (large == 0 || hugePage % large != 0) return false;
    LUID privilege;
    if (!LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &privilege)) return false;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    alignas(TOKEN_PRIVILEGES) unsigned char buffer[4096];
    DWORD size = 0;
    bool held = false;
    if (GetTokenInformation(token, TokenPrivileges, buffer, sizeof buffer, &size)) {
        auto const* list = reinterpret_cast<TOKEN_PRIVILEGES const*>(buffer);
        for (DWORD i = 0; i < list->PrivilegeCount; ++i) {
            LUID_AND_ATTRIBUTES const& p = list->Privileges[i];
            if (p.Luid.LowPart == privilege.LowPart && p.Luid.HighPart == privilege.HighPart &&
                (p.Attributes & SE_PRIVILEGE_ENABLED) != 0)
                held = true;
        }
    }
    CloseHandle(token);
    return held;
}

bool largePages() noexcept {
    static bool const usable = mayUseLargePages();
    return usable;
}

void* commit(void* where, std::size_t length, DWORD extra = 0) noexcept {
    return VirtualAlloc(where, length, MEM_RESERVE | MEM_COMMIT | extra, PAGE_READWRITE);
}

// Ordinary pages at a 2 MiB aligned start: a reservation one huge page longer shows where such
// a start is free; it is given back and the block committed there. Another thread may take the
// place in between, so this is tried a few times before an unaligned block is taken.
void* alignedPages(std::size_t length) noexcept {
    for (int attempt = 0; attempt < 8; ++attempt) {
        void* const raw = VirtualAlloc(nullptr, length + hugePage, MEM_RESERVE, PAGE_NOACCESS);
        if (raw == nullptr) return nullptr;
        auto const first = reinterpret_cast<std::uintptr_t>(raw);
        std::uintptr_t const start = (first + hugePage - 1) & ~std::uintptr_t{hugePage - 1};
        VirtualFree(raw, 0, MEM_RELEASE);
        if (void* const memory = commit(reinterpret_cast<void*>(start), length)) return memory;
    }
    return commit(nullptr, length);
}

} // namespace

void* map(std::size_t length) noexcept {
    if (length < hugePage) return commit(nullptr, length);
    if (largePages())
        if (void* const memory = commit(nullptr, length, MEM_LARGE_PAGES)) return memory;
    return alignedPages(length);
}

void unmap(void* start, std::size_t) noexcept {
    VirtualFree(start, 0, MEM_RELEASE);
}

void offer(void* start, std::size_t length) noexcept {
    // Fails, harmlessly, on large pages.
    VirtualAlloc(start, length, MEM_RESET, PAGE_READWRITE);
}

} // namespace corvane::pages
