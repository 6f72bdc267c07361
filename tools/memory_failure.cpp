/*
 * Turns an exception into message text, judging by its type first and by words in its message
 * second, and adds advice to memory and thread failures when the address space is limited.
 */
#include "tools/memory_failure.h"

#include <new>
#include <system_error>

#include "tools/address_space.h"

namespace corvane::tool {

namespace {

std::string limitAdvice() {
    std::optional<AddressSpace> const space = limitedAddressSpace();
    if (!space) return {};
    // The shift turns bytes into whole MiB, rounding down: 4294967296 gives 4096.
    return " (this process may map only " + std::to_string(space->limit >> 20) +
           " MiB of address space, ulimit -v: raise the limit, or give --threads 1)";
}

} // namespace

std::string failureText(std::exception const& e) {
    if (dynamic_cast<std::bad_alloc const*>(&e)) return "out of memory" + limitAdvice();
    // A system_error with any other code falls through to the text search below.
    if (auto const* system = dynamic_cast<std::system_error const*>(&e))
        if (system->code() == std::errc::resource_unavailable_try_again)
            return std::string("too little memory to start a thread: ") + e.what() + limitAdvice();
    // OpenImageIO, OpenEXR and the plug-in pass the same failures on as text of their own.
    std::string const text = e.what();
    for (char const* sign : {"bad_alloc", "Resource temporarily unavailable", "kOfxStatErrMemory"})
        if (text.find(sign) != std::string::npos) return text + limitAdvice();
    return text;
}

} // namespace corvane::tool
