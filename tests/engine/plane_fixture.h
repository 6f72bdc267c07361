// Test planes: a Plane3 or LevelRows of a chosen size whose samples are set from a function of
// the sample's position.
#pragma once

#include <array>
#include <cstddef>

#include "engine/pyramid.h"

namespace corvane::test {

// The three channel values of one sample.
using Sample = std::array<float, 3>;

// The index of sample (x, y) in a row-major channel `width` samples wide.
inline std::size_t at(int width, int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

// A width x height plane (P is Plane3 or LevelRows) whose sample (x, y) is value(x, y), a Sample.
template <class P = Plane3, class F>
P makePlane(int width, int height, F value) {
    P p;
    p.width = width;
    p.height = height;
    std::size_t const n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    p.c0.resize(n);
    p.c1.resize(n);
    p.c2.resize(n);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Sample const s = value(x, y);
            p.c0[at(width, x, y)] = s[0];
            p.c1[at(width, x, y)] = s[1];
            p.c2[at(width, x, y)] = s[2];
        }
    }
    return p;
}

} // namespace corvane::test
