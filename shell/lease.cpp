/*
 * Borrows one image from the host, checks it and exposes it to the engine as an `Image` over the
 * host's memory. The constructor fetches, then `inspect` runs the checks in order: pixel format,
 * field, data and bounds, layout, region of definition. An image that fails a check is released
 * before the exception leaves, and one that passes is released by the destructor. No pixels are
 * copied, so the view must not be used after the lease ends.
 */
#include "shell/lease.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "shell/properties.h"
#include "shell/status_error.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

constexpr std::int64_t coordinateLimit = 1000000;
constexpr std::int64_t extentLimit = 32768;

bool within(std::int64_t v) {
    return v >= -coordinateLimit && v <= coordinateLimit;
}

void checkFormat(OfxPropertySetHandle image) {
    if (getStr(image, "OfxImageEffectPropPixelDepth", "") != "OfxBitDepthFloat" ||
        getStr(image, "OfxImageEffectPropComponents", "") != "OfxImageComponentRGBA")
        throw StatusError(kOfxStatErrImageFormat);
}

// An image that answers its field with an empty text defers to the clip's field order.
void checkField(OfxPropertySetHandle image, OfxImageClipHandle clip) {
    // The fallback makes a host that does not report the field count as unfielded.
    std::string field = getStr(image, "OfxImagePropField", "OfxFieldNone");
    if (field.empty()) {
        OfxPropertySetHandle clipProperties = nullptr;
        check(effect->clipGetPropertySet(clip, &clipProperties));
        field = getStr(clipProperties, "OfxImageClipPropFieldOrder", "");
    }
    if (field != "OfxFieldNone")
        throw std::runtime_error(
            "Deinterlace the source before processing; fielded frames are unsupported");
}

Rect readBounds(OfxPropertySetHandle image) {
    int b[4] = {0, 0, 0, 0};
    check(prop->propGetIntN(image, "OfxImagePropBounds", 4, b));
    const Rect bounds{b[0], b[1], b[2], b[3]};
    const std::int64_t w = width(bounds);
    const std::int64_t h = height(bounds);
    // A reversed rectangle has a size below 1 and fails here as an empty one does. The position
    // limit is separate from the size limit: x from 999990 to 1000010 is only 20 pixels wide but
    // is refused because x2 exceeds 1000000.
    if (bounds.x2 > coordinateLimit || bounds.x1 < -coordinateLimit || w < 1 || w > extentLimit ||
        h < 1 || h > extentLimit || bounds.y1 < -coordinateLimit || bounds.y2 > coordinateLimit)
        throw StatusError(kOfxStatErrValue);
    return bounds;
}

void readRegionOfDefinition(Lease& lease) {
    int r[4] = {0, 0, 0, 0};
    const OfxStatus s = prop->propGetIntN(lease.handle, "OfxImagePropRegionOfDefinition", 4, r);
    // These two statuses mean that the host does not offer the property, which is allowed: the
    // lease keeps `hasRegionOfDefinition` false and the render goes on. Other failures are errors,
    // and a wrong count or value gets a readable message instead of a bare status.
    if (s == kOfxStatErrUnknown || s == kOfxStatErrUnsupported) return;
    if (s == kOfxStatErrBadIndex || s == kOfxStatErrValue)
        throw std::runtime_error(
            "Malformed image pixel region of definition: four integers required");
    check(s);
    for (int v : r)
        if (!within(v))
            throw std::runtime_error(
                "Image pixel region of definition exceeds supported coordinates");
    // Both axes need a positive size: {0, 0, 0, 10} has no width and is refused.
    if (!(r[0] < r[2] && r[1] < r[3]))
        throw std::runtime_error("Image pixel region of definition is empty or reversed");
    // Written only after all the tests, so the flag never goes with an unchecked rectangle.
    lease.regionOfDefinition = Rect{r[0], r[1], r[2], r[3]};
    lease.hasRegionOfDefinition = true;
}

// The checks after a successful fetch, in order; fills the lease's view of the image.
void inspect(Lease& lease, OfxImageClipHandle clip) {
    // The format comes first because the code below treats the data as floats, four to a pixel.
    checkFormat(lease.handle);
    checkField(lease.handle, clip);
    lease.image.components = 4;
    void* data = nullptr;
    int rowBytes = 0;
    prop->propGetPointer(lease.handle, "OfxImagePropData", 0, &data);
    prop->propGetInt(lease.handle, "OfxImagePropRowBytes", 0, &rowBytes);
    lease.image.data = static_cast<float*>(data);
    lease.image.rowBytes = rowBytes;
    lease.image.bounds = readBounds(lease.handle);
    validate(lease.image);
    readRegionOfDefinition(lease);
}

} // namespace

Lease::Lease(OfxImageClipHandle clip, double time) {
    if (!clip) return;
    OfxPropertySetHandle lent = nullptr;
    const OfxStatus s = effect->clipGetImage(clip, time, nullptr, &lent);
    // Has to stand before `check`, which would turn this status into an exception; here it only
    // means that the clip has no image at this time.
    if (s == kOfxStatFailed) return;
    check(s);
    if (!lent) throw StatusError(kOfxStatErrBadHandle);
    // Set before `inspect`, which reads the image's properties through the lease.
    handle = lent;
    try {
        inspect(*this, clip);
    } catch (...) {
        // A constructor that throws gets no destructor call, so without this release the host's
        // image would stay on loan.
        effect->clipReleaseImage(handle);
        handle = nullptr;
        throw;
    }
}

Lease::~Lease() {
    if (handle) effect->clipReleaseImage(handle);
}

} // namespace corvane::shell
