// LoadLibraryW of the absolute path, GetProcAddress and FreeLibrary.
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "host/bundle_loader.h"

namespace corvane::host::loader {

const char* const bundleFolder = "Win64";

void* open(const std::string& path, std::string& error) {
    // Paths are UTF-8. A path with a folder is made absolute, with backslashes, as the loader
    // wants it; a bare name is the loader's to search for.
    std::filesystem::path file = std::filesystem::u8path(path);
    if (file.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
        if (!absolute.empty()) file = absolute;
        file.make_preferred();
    }
    HMODULE const library = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        DWORD const code = GetLastError();
        char text[512] = {};
        DWORD const length =
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, static_cast<DWORD>(sizeof text), nullptr);
        error = length ? std::string(text, length) : "error " + std::to_string(code);
        while (!error.empty() &&
               (error.back() == '\n' || error.back() == '\r' || error.back() == ' '))
            error.pop_back();
    }
    return library;
}

void (*function(void* library, const char* name))() {
    return reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library) noexcept {
    FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace corvane::host::loader
