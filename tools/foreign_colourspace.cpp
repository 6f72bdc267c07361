/*
 * Moves an image between a foreign colourspace and linear Rec.2020, and builds the whole
 * colourspace for one that is given by its chromaticities. foreignFromChromaticities goes through
 * toRec2020Matrix, which joins the path from RGB to XYZ, an adaptation to D65 where needed and the
 * path from XYZ to Rec.2020. The matrices are worked out in doubles and narrowed to float only for
 * the returned transform. A singular matrix turns into NaN, which the later products carry into
 * the final matrix.
 */
#include "tools/foreign_colourspace.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace corvane::tool {

namespace {

constexpr std::array<double, 2> d65{0.3127, 0.3290};
constexpr Chromaticities rec2020{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};

std::array<double, 3> times(Matrix3 const& m, std::array<double, 3> const& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Gives the colour a Y of 1; `y` is the divisor and must not be 0. D65 becomes about (0.9505, 1,
// 1.0891).
std::array<double, 3> xyToXyz(double x, double y) {
    return {x / y, 1.0, (1.0 - x - y) / y};
}

Matrix3 diagonal(std::array<double, 3> const& d) {
    return {d[0], 0.0, 0.0, 0.0, d[1], 0.0, 0.0, 0.0, d[2]};
}

// Premultiplied colours are divided by their alpha around a transform with curves; pixels
// without coverage go through as they are.
void transformImage(ImageFile& image, PixelTransform const& transform, bool matrixOnly) {
    std::vector<Pixel>& pixels = image.pixels.pixels;
    // A matrix gives the same result whether alpha is multiplied in before or after it; a curve
    // does not, so only that case needs the division.
    if (matrixOnly || image.alpha != AlphaState::premultiplied) {
        transform(pixels.data(), pixels.size());
        return;
    }
    // Red 0.2 at alpha 0.5 goes in as 0.4, and what comes out is halved again. The transform must
    // leave alpha alone, as the second loop relies on it.
    for (Pixel& p : pixels)
        if (p.a > 0.0f) p = Pixel{p.r / p.a, p.g / p.a, p.b / p.a, p.a};
    transform(pixels.data(), pixels.size());
    for (Pixel& p : pixels)
        if (p.a > 0.0f) p = Pixel{p.r * p.a, p.g * p.a, p.b * p.a, p.a};
}

// The closure owns its float copy of the matrix and changes nothing of its own, so it outlives `m`
// and can run on several threads at once.
PixelTransform matrixTransform(Matrix3 const& m) {
    std::array<float, 9> f{};
    for (std::size_t i = 0; i < 9; ++i)
        f[i] = static_cast<float>(m[i]);
    return [f](Pixel* pixels, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            Pixel& p = pixels[i];
            // The three inputs are read before the first is overwritten, since each output needs
            // them all.
            float const r = p.r;
            float const g = p.g;
            float const b = p.b;
            p.r = f[0] * r + f[1] * g + f[2] * b;
            p.g = f[3] * r + f[4] * g + f[5] * b;
            p.b = f[6] * r + f[7] * g + f[8] * b;
        }
    };
}

} // namespace

void convertToRec2020(ImageFile& image, ForeignColourspace const& space) {
    transformImage(image, space.toRec2020, space.matrixOnly);
}

void convertFromRec2020(ImageFile& image, ForeignColourspace const& space) {
    transformImage(image, space.fromRec2020, space.matrixOnly);
}

// The product applies `b` first and `a` second to a column vector.
Matrix3 multiply(Matrix3 const& a, Matrix3 const& b) {
    Matrix3 m{};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return m;
}

namespace {

// What a matrix without an inverse gives: the callers reject it as not finite.
Matrix3 notANumber() {
    Matrix3 m;
    m.fill(std::numeric_limits<double>::quiet_NaN());
    return m;
}

} // namespace

// The cofactors of the first row serve twice: they give the determinant and, divided by it, the
// first column of the inverse.
Matrix3 inverse(Matrix3 const& m) {
    double const a = m[4] * m[8] - m[5] * m[7];
    double const b = m[5] * m[6] - m[3] * m[8];
    double const c = m[3] * m[7] - m[4] * m[6];
    double const det = m[0] * a + m[1] * b + m[2] * c;
    if (det == 0.0) return notANumber();
    return {a / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
            b / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
            c / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
}

// Each primary starts as a column with Y = 1. The scales are the amounts of the three that add up
// to the white, so that RGB (1, 1, 1) lands on it.
Matrix3 rgbToXyz(Chromaticities const& c) {
    std::array<double, 3> const r = xyToXyz(c[0], c[1]);
    std::array<double, 3> const g = xyToXyz(c[2], c[3]);
    std::array<double, 3> const b = xyToXyz(c[4], c[5]);
    Matrix3 const primaries{r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    std::array<double, 3> const scale = times(inverse(primaries), xyToXyz(c[6], c[7]));
    return multiply(primaries, diagonal(scale));
}

// Scales the three cone responses by target over source and returns to XYZ. Equal whites give
// scales of 1, hence the identity up to rounding.
Matrix3 bradford(std::array<double, 2> const& from, std::array<double, 2> const& to) {
    constexpr Matrix3 cone{0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                           0.0367, 0.0389, -0.0685, 1.0296};
    std::array<double, 3> const source = times(cone, xyToXyz(from[0], from[1]));
    std::array<double, 3> const target = times(cone, xyToXyz(to[0], to[1]));
    if (source[0] == 0.0 || source[1] == 0.0 || source[2] == 0.0) return notANumber();
    Matrix3 const scale =
        diagonal({target[0] / source[0], target[1] / source[1], target[2] / source[2]});
    return multiply(inverse(cone), multiply(scale, cone));
}

Matrix3 toRec2020Matrix(Chromaticities const& c) {
    Matrix3 toXyz = rgbToXyz(c);
    std::array<double, 2> const white{c[6], c[7]};
    // The tolerance lets a D65 that was stored as 32-bit floats pass as D65; a white at x =
    // 0.32168 is 0.00898 away and is adapted.
    if (std::fabs(white[0] - d65[0]) > 1e-5 || std::fabs(white[1] - d65[1]) > 1e-5)
        toXyz = multiply(bradford(white, d65), toXyz);
    return multiply(inverse(rgbToXyz(rec2020)), toXyz);
}

SharedForeign foreignFromChromaticities(Chromaticities const& c) {
    auto space = std::make_shared<ForeignColourspace>();
    std::string text;
    for (double v : c) {
        char number[32];
        std::snprintf(number, sizeof number, "%.4g", v);
        if (!text.empty()) text += ' ';
        text += number;
    }
    space->description = "linear light with the chromaticities " + text;
    Matrix3 const forward = toRec2020Matrix(c);
    space->toRec2020 = matrixTransform(forward);
    space->fromRec2020 = matrixTransform(inverse(forward));
    space->matrixOnly = true;
    space->holds = [](FileFormat format, SampleType type) {
        return format == FileFormat::openexr &&
               (type == SampleType::half || type == SampleType::float32);
    };
    std::vector<float> stored;
    for (double v : c)
        stored.push_back(static_cast<float>(v));
    // The values are captured by copy because the tag function lives on after `c`.
    space->tag = [stored](Metadata& metadata, FileFormat) {
        metadata.remove("colorInteropID");
        metadata.remove("ICCProfile");
        metadata.remove("oiio:Gamma");
        metadata.setString("oiio:ColorSpace", "Linear");
        metadata.setFloats("chromaticities", stored);
    };
    return space;
}

} // namespace corvane::tool
