// Linked into each lane benchmark built for one level (CORVANE_GUARDED_LEVEL) and compiled for
// the baseline: it runs before every other initialiser of the program, so that a processor
// without that level gets a note and an empty run instead of an illegal instruction.
#include <cstdio>
#include <cstdlib>

#include "base/simd_level.h"

namespace {

__attribute__((constructor(101))) void refuseAMissingLevel() {
    corvane::SimdLevel const level = corvane::SimdLevel::CORVANE_GUARDED_LEVEL;
    if (corvane::simdLevelAvailable(level)) return;
    std::fprintf(stderr, "this processor cannot run the %s level: nothing to measure\n",
                 corvane::simdLevelName(level));
    std::_Exit(0);
}

} // namespace
