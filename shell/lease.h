// A scoped fetch of one clip image for the length of a render.
#pragma once

#include "base/image.h"
#include "ofx/core.h"
#include "ofx/image_effect.h"

namespace corvane::shell {

// One host image, checked and shown to the engine as an Image; given back to the host when the
// lease ends. An empty lease (`handle` null) holds no image and keeps `image` at its initial
// values (null data, zero bounds and stride, 4 components). Neither copied nor moved; used by
// one render on one thread. Needs the suites of a completed load.
struct Lease {
    // Fetches the image of `clip` at `time` (null clip: empty lease, no host call) and checks
    // it: 32-bit float RGBA, not fielded, bounds within +-1,000,000 and 1 to 32768 pixels each
    // way, a layout `validate` accepts, and a well-formed pixel region of definition when the
    // host reports one. A host without an image at that time (status 1) gives an empty lease.
    // Throws StatusError with the host's status for a failing fetch, bounds read or clip lookup,
    // StatusError 9 for a fetch that gives no image, 1000 for another depth or components and
    // 11 for out-of-range bounds; std::runtime_error for fielded images and malformed regions,
    // std::invalid_argument from `validate`. Whatever it throws, the image is given back first.
    Lease(OfxImageClipHandle clip, double time);
    // Gives the image back (clipReleaseImage) when the lease holds one. Never throws.
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    OfxPropertySetHandle handle = nullptr; // the lent image; null for an empty lease
    Image image;                           // the engine's view of the host memory
    Rect regionOfDefinition;               // meaningful only when hasRegionOfDefinition
    bool hasRegionOfDefinition = false;    // the host reported a valid pixel region
};

} // namespace corvane::shell
