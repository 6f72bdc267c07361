// Colourspaces outside the seven native encodings (an EXR's own chromaticities, an ICC profile,
// a colour configuration's spaces): the tool converts such an input's pixels into linear
// Rec.2020 before the render, tells the plug-in lin_rec2020, converts the result back after, and
// tags the output the way its format's readers look for that colourspace.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "tools/image_io.h"

namespace corvane::tool {

// Converts `count` pixels in place; only their red, green and blue change.
using PixelTransform = std::function<void(Pixel* pixels, std::size_t count)>;

// One foreign colourspace. Every member is set; the value is shared between frames and threads,
// so the transforms must be safe to call from several threads at once.
struct ForeignColourspace {
    // For the colourspace note: "the chromaticities 0.6484 0.3309 ...", "the ICC profile \"Adobe
    // RGB (1998)\"".
    std::string description;
    // Into linear Rec.2020 (D65) and back out of it.
    PixelTransform toRec2020;
    PixelTransform fromRec2020;
    // True when both transforms are 3x3 matrices, which premultiplied colours go through as they
    // are; otherwise premultiplied pixels are divided by their alpha around the transforms.
    bool matrixOnly = false;
    // Whether an output of this format and sample type can be tagged as being in this colourspace.
    std::function<bool(FileFormat, SampleType)> holds;
    // States this colourspace in an output's metadata (replacing any tag of another one) for a
    // file of `format`.
    std::function<void(Metadata& metadata, FileFormat format)> tag;
};

using SharedForeign = std::shared_ptr<ForeignColourspace const>;

// Converts every pixel of `image` from `space` into linear Rec.2020, and back.
void convertToRec2020(ImageFile& image, ForeignColourspace const& space);
void convertFromRec2020(ImageFile& image, ForeignColourspace const& space);

// Chromaticities red xy, green xy, blue xy, white xy, as an EXR stores them.
using Chromaticities = std::array<double, 8>;

// A row-major 3x3 matrix acting on column vectors (r, g, b).
using Matrix3 = std::array<double, 9>;

// The matrix from linear RGB with these chromaticities to CIE XYZ (Y of white = 1).
Matrix3 rgbToXyz(Chromaticities const& c);

// The Bradford adaptation of XYZ from white point `from` to white point `to` (xy each).
Matrix3 bradford(std::array<double, 2> const& from, std::array<double, 2> const& to);

// The matrix from linear RGB with these chromaticities to linear Rec.2020 with its D65 white,
// through a Bradford adaptation of the white point when it is not D65.
Matrix3 toRec2020Matrix(Chromaticities const& c);

// The inverse of `m`; every element NaN when `m` is singular (its determinant is 0), without a
// division by zero. bradford gives NaN alike for a white point with a zero cone response.
Matrix3 inverse(Matrix3 const& m);
Matrix3 multiply(Matrix3 const& a, Matrix3 const& b);

// The linear colourspace of an EXR's chromaticities: converted by the matrix above and its
// inverse, held by float and half EXR outputs, which carry the same chromaticities.
SharedForeign foreignFromChromaticities(Chromaticities const& c);

} // namespace corvane::tool
