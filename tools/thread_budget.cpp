/*
 * Reduces a processor count and an optional cap to one pool size.
 */
#include "tools/thread_budget.h"

#include <algorithm>
#include <climits>

namespace corvane::tool {

ThreadBudget threadBudget(unsigned usable, std::optional<int> cap) noexcept {
    // Clamping before the cast keeps a huge count from turning negative.
    int const processors = static_cast<int>(std::min<unsigned>(usable, INT_MAX));
    int const pool = std::max(1, cap ? std::min(processors, *cap) : processors);
    return ThreadBudget{pool, pool >= 2};
}

} // namespace corvane::tool
