// How many processors this process may run on.
#pragma once

namespace corvane::tool {

// The processors in the calling thread's affinity mask (what taskset, a Slurm allocation or a
// container's cpuset leaves it), at least 1. When the mask cannot be read: the processors the
// machine reports, at least 1.
unsigned usableProcessors() noexcept;

} // namespace corvane::tool
