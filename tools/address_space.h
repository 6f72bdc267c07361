// The address space the system lets this process map (ulimit -v), how much of it is mapped,
// and what a new thread takes of it.
#pragma once

#include <cstdint>
#include <optional>

namespace corvane::tool {

struct AddressSpace {
    std::uint64_t limit = 0;  // the bytes this process may map in all
    std::uint64_t mapped = 0; // the bytes mapped now
};

// The limit and what is mapped of it; nothing when the address space is not limited or the
// system cannot tell what is mapped.
std::optional<AddressSpace> limitedAddressSpace() noexcept;

// The bytes of address space the stack of a thread started with default attributes takes.
std::uint64_t threadStackBytes() noexcept;

} // namespace corvane::tool
