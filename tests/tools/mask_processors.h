// The processors the calling thread may run on, for the tests of thread sizing.
#pragma once

#include <sched.h>

#include <vector>

namespace corvane::tool::testing {

// The processors of the calling thread's affinity mask, in ascending order; none when the mask
// cannot be read.
inline std::vector<int> maskProcessors() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
    return cpus;
}

} // namespace corvane::tool::testing
