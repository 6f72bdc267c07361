// Images the project's host lends through clipGetImage: pixel memory of a test's choosing (any
// bounds, either row order, padded rows) and the image properties a host sets, which tests may
// change before a fetch. The host counts every image it lends and every one it gets back.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/property_set.h"
#include "ofx/core.h"

namespace corvane::host {

class Host;

// The shape of a lent image and the values of its descriptive properties.
struct ImageLayout {
    OfxRectI bounds{0, 0, 0, 0};
    int floatsPerPixel = 4; // floats per pixel in memory, whatever `components` claims
    bool topDown = false;   // rows stored from y2 - 1 downwards: a negative row stride
    int padding = 0;        // bytes after each row's pixels
    // Pixels of guard memory around the image on every side (rows below and above, columns
    // left and right), filled with `canaryByte`, as are the padding bytes; 0: none, and the
    // padding is zero.
    int canary = 0;
    std::string depth = "OfxBitDepthFloat";
    std::string components = "OfxImageComponentRGBA";
    std::string field = "OfxFieldNone";
    std::string premultiplication = "OfxImageAlphaUnPremultiplied";
    double pixelAspect = 1.0;
    // "OfxImagePropRegionOfDefinition"; absent when empty, so that reading it answers 3.
    std::optional<OfxRectI> regionOfDefinition;
};

// The byte every canary and padding byte holds until something writes there.
inline constexpr std::byte canaryByte{0xa5};

// One picture a clip serves (see Clip::image). Its memory is zero at construction and lives as
// long as the ClipImage. Each clipGetImage makes a new image property set from `properties()`;
// clipReleaseImage gives it back once. Lending, releasing and the counters are thread-safe;
// pixel and property edits are for the test thread while no render runs.
class ClipImage {
public:
    ClipImage(Host& host, ImageLayout layout);
    // An image over memory the caller owns instead of its own: `pixels` is the first float of
    // pixel (bounds.x1, bounds.y1) of a picture laid out as `layout` says (rows upwards unless
    // topDown, `padding` bytes after each row). Nothing is copied or zeroed; the memory must
    // outlive the ClipImage.
    ClipImage(Host& host, ImageLayout layout, float* pixels);
    ~ClipImage();
    ClipImage(const ClipImage&) = delete;
    ClipImage& operator=(const ClipImage&) = delete;

    const ImageLayout& layout() const noexcept { return layout_; }
    // "OfxImagePropData": the first float of pixel (bounds.x1, bounds.y1).
    float* data() noexcept;
    // "OfxImagePropRowBytes": the distance in bytes from one row to the row above it.
    std::ptrdiff_t rowBytes() const noexcept;
    // The first float of pixel (x, y), which must lie inside the bounds.
    float* pixel(int x, int y) noexcept;
    const float* pixel(int x, int y) const noexcept;
    // A copy of every byte of the image memory, padding included (rows in memory order).
    std::vector<std::byte> memory() const;
    // Every byte outside the pixels (canaries and padding) still holds `canaryByte`; always
    // true for a layout without canaries.
    bool canariesIntact() const;

    // The properties every lent image starts with: type, depth, components, field, data,
    // bounds, row bytes, pixel aspect, premultiplication, unique identifier, render scale and
    // the region of definition when the layout has one.
    PropertySet& properties() noexcept { return properties_; }

    // Images lent, images given back, and the times asked for, in order of fetching.
    int lent() const;
    int released() const;
    std::vector<double> times() const;
    // The handles of the images lent, in order of fetching.
    std::vector<OfxPropertySetHandle> handles() const;

    // Host side: a new image property set for a fetch at `time`.
    OfxPropertySetHandle lend(double time);
    // Host side: true when `image` is an image this ClipImage lent and had not had back.
    bool takeBack(const PropertySet* image);

private:
    struct Loan {
        std::unique_ptr<PropertySet> image;
        bool returned = false;
    };

    Host& host_;
    ImageLayout layout_;
    std::vector<std::byte> memory_;
    std::byte* base_ = nullptr;  // lowest address of the image memory, own or lent
    std::size_t size_ = 0;       // bytes of image memory, canaries included
    std::size_t rowStride_ = 0;  // bytes per row in memory
    std::size_t pixelBytes_ = 0; // bytes per pixel in memory
    std::size_t rowPixels_ = 0;  // bytes of pixels in a row
    std::size_t rows_ = 0;       // rows of pixels, canary rows excluded
    std::size_t guard_ = 0;      // canary pixels on each side
    PropertySet properties_;
    mutable std::mutex mutex_;
    std::vector<Loan> loans_;
    std::vector<double> times_;
    int released_ = 0;
};

// What clipReleaseImage answers for `image`: 0 when a live ClipImage lent it and had not had it
// back (which now counts as released), else 9. Thread-safe.
OfxStatus releaseImage(const PropertySet* image);

} // namespace corvane::host
