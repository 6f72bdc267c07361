#include "engine/cancelled.h"
