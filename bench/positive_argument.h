// Reading a benchmark program's numeric command-line arguments.
#pragma once

#include <cstdlib>

namespace corvane::bench {

// The whole of `text` as a count from 1 to 100000; 0 when it is anything else.
inline int positiveArgument(char const* text) {
    char* end = nullptr;
    long const value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 100000) return 0;
    return static_cast<int>(value);
}

} // namespace corvane::bench
