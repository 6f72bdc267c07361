#include "engine/image.h"
