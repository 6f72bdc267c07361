// Fuzzes corvane-render's reading of image files of every format it accepts, its colourspace
// and alpha decisions, and for small pictures the render and the write (fuzz/image_file.h lists
// the checks).
#include "fuzz/driver.h"
#include "fuzz/image_file.h"

CORVANE_FUZZER(corvane::fuzz::runImageFile, corvane::fuzz::imageFileSeeds)
