// The kernel table of one instruction-set level.
#include "engine/lane_rows.h"

namespace corvane::CORVANE_LEVEL {

PassKernels const passKernels = {&decodeRow, &contextLevelRow, &emissionRow, &compositeRows};

} // namespace corvane::CORVANE_LEVEL
