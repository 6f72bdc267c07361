// How many threads corvane-render's pools may have under a limit of its address space.
#pragma once

#include <cstdint>
#include <string>

#include "tools/address_space.h"

namespace corvane::tool {

// The room a run needs beside its pools' threads: the plug-in's render threads, the
// allocator's two arenas (64 MiB each) and a small frame with its working buffers.
inline constexpr std::uint64_t runRoomBytes = 256u << 20;

struct AddressBudget {
    int pool = 1;        // threads of each of OpenImageIO's and OpenEXR's pools
    std::string refusal; // not empty: too little room to run at all; the text says how much
};

// With `space` mapped of its limit, the pool of at most `wanted` threads (at least 1) whose
// stacks, `stackBytes` each and two per pool thread, fit beside `runRoomBytes`. When even one
// does not fit, the refusal names the limit, what is mapped already and the limit needed.
AddressBudget fitAddressSpace(AddressSpace const& space, int wanted, std::uint64_t stackBytes);

} // namespace corvane::tool
