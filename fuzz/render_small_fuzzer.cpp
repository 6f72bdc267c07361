// Fuzzes renderCPU on frames of at most 8 x 8 pixels against the pixel policy, fast enough for
// thousands of runs a second (fuzz/render_small.h lists the checks).
#include "fuzz/driver.h"
#include "fuzz/render_small.h"

CORVANE_FUZZER(corvane::fuzz::runRenderSmall, corvane::fuzz::renderSmallSeeds)
