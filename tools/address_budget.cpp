/*
 * Turns an address space limit into a pool size: what is left after the mapped bytes and the run's
 * fixed room is divided by the cost of one pool thread, or a refusal is returned.
 */
#include "tools/address_budget.h"

#include <algorithm>

namespace corvane::tool {

namespace {

// Rounds up (1 byte gives 1 MiB), so that the limit asked for is not understated.
std::string mebibytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

} // namespace

AddressBudget fitAddressSpace(AddressSpace const& space, int wanted, std::uint64_t stackBytes) {
    AddressBudget budget;
    // Two stacks, as both libraries' pools grow together; the minimum of 1 keeps the divisor above
    // zero.
    std::uint64_t const perThread = 2 * std::max<std::uint64_t>(stackBytes, 1);
    std::uint64_t const needed = space.mapped + runRoomBytes + perThread;
    if (space.limit < needed) {
        budget.refusal = "this process may map " + mebibytes(space.limit) +
                         " of address space (ulimit -v) and " + mebibytes(space.mapped) +
                         " are mapped before any work (the program and its libraries): "
                         "corvane-render needs a limit of at least " +
                         mebibytes(needed) + "; raise it";
        return budget;
    }
    // The check above keeps this from wrapping and makes fit at least 1. With a limit of 1024 MiB,
    // 200 mapped and 8 MiB stacks: (1024 - 200 - 256) / 16 gives 35 threads.
    std::uint64_t const fit = (space.limit - space.mapped - runRoomBytes) / perThread;
    budget.pool = static_cast<int>(
        std::min<std::uint64_t>(fit, static_cast<std::uint64_t>(std::max(wanted, 1))));
    return budget;
}

} // namespace corvane::tool
