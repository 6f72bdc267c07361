/*
 * Builds an ICC profile for each native encoding, and turns the profile found in a file into
 * either a native code or a ForeignColourspace that converts to and from linear Rec.2020.
 * readIccProfile asks its cache first; otherwise interpret() compares an RGB profile with the
 * native ones and, without a match, picks one of three converters: grey, tabulated curves with a
 * matrix, or Little CMS's general transform. The native profiles are built once, on first use, and
 * serve both as the patterns to compare with and, for linear Rec.2020, as the other end of every
 * conversion. Profiles that cannot be used for conversion raise IccProfileError.
 */
#include "tools/icc_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "encoding/curves.h"
#include "encoding/transfer.h"

namespace corvane::tool {

namespace {

// Each set lists red, green, blue and white as x, y pairs, the order in which rgbProfile picks
// them apart.
constexpr Chromaticities rec709{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
constexpr Chromaticities ap1{0.713, 0.293, 0.165, 0.830, 0.128, 0.044, 0.32168, 0.33767};
constexpr Chromaticities rec2020{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};
// The blue y is below zero: this primary is not a real colour, so code that takes these sets may
// not assume coordinates between 0 and 1.
constexpr Chromaticities davinci{0.8000, 0.3130, 0.1682, 0.9877, 0.0790, -0.1155, 0.3127, 0.3290};

// unique_ptr calls its deleter only for a pointer that is not null, so a profile that failed to
// open never reaches the library's close.
struct ProfileCloser {
    void operator()(void* p) const noexcept { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct CurveFreer {
    void operator()(cmsToneCurve* c) const noexcept { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

// Given to a shared_ptr rather than a unique_ptr: the transforms are captured in std::function
// objects, which must be copyable, and the last copy frees the handle.
struct TransformDeleter {
    void operator()(void* t) const noexcept { cmsDeleteTransform(t); }
};

// Writing the tag stores a copy of the text in the profile, so the text object is still owned here
// and has to be freed.
void writeText(cmsHPROFILE profile, cmsTagSignature tag, char const* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
}

void describe(cmsHPROFILE profile, std::string const& description) {
    writeText(profile, cmsSigProfileDescriptionTag, description.c_str());
    writeText(profile, cmsSigCopyrightTag, "No copyright, use freely");
}

// One curve serves all three channels and stays the caller's, as the profile takes copies. Little
// CMS adapts the primaries from the given white to D50 before storing them, which is why profiles
// with different whites can later be joined through their stored colorants alone.
Profile rgbProfile(Chromaticities const& c, cmsToneCurve* curve, std::string const& description) {
    cmsCIExyY const white{c[6], c[7], 1.0};
    cmsCIExyYTRIPLE const primaries{{c[0], c[1], 1.0}, {c[2], c[3], 1.0}, {c[4], c[5], 1.0}};
    cmsToneCurve* const curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    if (!profile) throw IccProfileError("Little CMS could not build the profile " + description);
    describe(profile.get(), description);
    return profile;
}

// Little CMS is asked twice: with no buffer it only reports the size, with one it writes the
// profile. Both calls can fail, and a size of 0 counts as a failure too.
std::vector<std::uint8_t> save(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        throw IccProfileError("Little CMS could not store a profile");
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        throw IccProfileError("Little CMS could not store a profile");
    bytes.resize(size);
    // The header's creation date (twelve bytes from byte 24) is the moment of building; a fixed
    // one keeps every output of the same pixels the same bytes. No profile ID is computed.
    constexpr std::uint8_t date[12] = {0x07, 0xE9, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}; // 2025-01-01
    // The date ends at byte 24 + 12 = 36, so a shorter block is left as it is.
    if (bytes.size() >= 36) std::copy(std::begin(date), std::end(date), bytes.begin() + 24);
    return bytes;
}

// A log encoding's curve from code to linear light, tabulated; the linear values an ICC curve
// cannot hold (below 0, above 1) are held at its ends.
Curve tabulated(float (*decode)(float)) {
    // Dividing by entries - 1 makes the table reach both ends: entry 0 is code 0 and entry 4095 is
    // code 1 exactly.
    constexpr std::size_t entries = 4096;
    std::vector<float> values(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        float const code = static_cast<float>(i) / static_cast<float>(entries - 1);
        float const linear = decode(code);
        values[i] = linear < 0.0f ? 0.0f : linear > 1.0f ? 1.0f : linear;
    }
    return Curve(cmsBuildTabulatedToneCurveFloat(nullptr, entries, values.data()));
}

// Each log or gamma case pairs a curve with the primaries of its encoding. The switch runs on what
// effectiveEncoding makes of the code, not on the code itself.
std::vector<std::uint8_t> buildNative(int code) {
    switch (effectiveEncoding(code)) {
    case encodingSrgb: {
        // Little CMS brings its own sRGB profile with the piecewise curve, which a plain gamma
        // would not reproduce; only the texts are replaced.
        Profile profile(cmsCreate_sRGBProfile());
        describe(profile.get(), "sRGB IEC61966-2.1");
        return save(profile.get());
    }
    case encodingRec709Gamma24: {
        Curve const curve(cmsBuildGamma(nullptr, 2.4));
        // The temporary profile lives until the end of the whole expression, so save() reads it
        // while it is still open.
        return save(rgbProfile(rec709, curve.get(), "Rec.709, Rec.1886 gamma 2.4").get());
    }
    case encodingLinearRec709: {
        Curve const curve(cmsBuildGamma(nullptr, 1.0));
        return save(rgbProfile(rec709, curve.get(), "Linear Rec.709 (sRGB primaries)").get());
    }
    case encodingDavinciIntermediate: {
        Curve const curve = tabulated(curves::davinciDecode);
        return save(
            rgbProfile(davinci, curve.get(), "DaVinci Intermediate, DaVinci Wide Gamut").get());
    }
    case encodingAcescct: {
        Curve const curve = tabulated(curves::acescctDecode);
        return save(rgbProfile(ap1, curve.get(), "ACEScct (AP1)").get());
    }
    case encodingAcescg: {
        Curve const curve(cmsBuildGamma(nullptr, 1.0));
        return save(rgbProfile(ap1, curve.get(), "ACEScg (linear AP1)").get());
    }
    // Whatever has no case above gets this profile; linearRec2020Profile counts on
    // encodingLinearRec2020 ending here.
    default: {
        Curve const curve(cmsBuildGamma(nullptr, 1.0));
        return save(rgbProfile(rec2020, curve.get(), "Linear Rec.2020").get());
    }
    }
}

Profile open(std::vector<std::uint8_t> const& bytes) {
    // An ICC profile is at least a 128-byte header and a 4-byte tag count, 132 bytes together. The
    // upper limit of 2^30 bytes keeps the size well inside the 32-bit number that Little CMS
    // takes.
    if (bytes.size() < 132 || bytes.size() > (std::size_t{1} << 30))
        throw IccProfileError("an ICC profile of " + std::to_string(bytes.size()) + " bytes");
    // Little CMS copies memory it opens for reading, so the profile does not depend on `bytes`
    // after this call.
    Profile profile(
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (!profile) throw IccProfileError("an ICC profile Little CMS cannot read");
    return profile;
}

std::string descriptionOf(cmsHPROFILE profile) {
    // The zeroed buffer stays empty when the profile has no description, which then gives
    // "unnamed"; a long description is cut to fit.
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    return text[0] ? std::string(text) : std::string("unnamed");
}

// Whether two RGB profiles have the same colorants (as stored, adapted to D50) and curves.
bool sameMatrixAndCurves(cmsHPROFILE a, cmsHPROFILE b) {
    // Profiles built on lookup tables have no colorants and curves that describe them fully, so
    // they never count as equal.
    if (!cmsIsMatrixShaper(a) || !cmsIsMatrixShaper(b)) return false;
    constexpr cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                              cmsSigBlueColorantTag};
    constexpr cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (std::size_t i = 0; i < 3; ++i) {
        // The tags read here belong to their profile and must not be freed.
        auto const* x = static_cast<cmsCIEXYZ const*>(cmsReadTag(a, colorants[i]));
        auto const* y = static_cast<cmsCIEXYZ const*>(cmsReadTag(b, colorants[i]));
        if (!x || !y) return false;
        // The tolerance absorbs rounding and small differences in how profile makers adapt the
        // white: 0.4361 and 0.4375 count as equal, 0.4361 and 0.4390 do not.
        if (std::fabs(x->X - y->X) > 2e-3 || std::fabs(x->Y - y->Y) > 2e-3 ||
            std::fabs(x->Z - y->Z) > 2e-3)
            return false;
        auto const* s = static_cast<cmsToneCurve const*>(cmsReadTag(a, curves[i]));
        auto const* t = static_cast<cmsToneCurve const*>(cmsReadTag(b, curves[i]));
        if (!s || !t) return false;
        // The curves are compared at 33 points from 0 to 1. This tells close relatives apart: at k
        // = 16, code 0.5, the sRGB curve gives about 0.214 and a gamma of 2.4 about 0.189, far
        // more than 0.002 apart.
        for (int k = 0; k <= 32; ++k) {
            float const v = static_cast<float>(k) / 32.0f;
            if (std::fabs(cmsEvalToneCurveFloat(s, v) - cmsEvalToneCurveFloat(t, v)) > 2e-3f)
                return false;
        }
    }
    return true;
}

// A float RGBA transform between two profiles applied in place; alpha is copied. Little CMS
// transforms without their one-pixel cache may be used from several threads at once.
PixelTransform transformBetween(cmsHPROFILE from, cmsHPROFILE to) {
    cmsHTRANSFORM const t =
        cmsCreateTransform(from, TYPE_RGBA_FLT, to, TYPE_RGBA_FLT, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
    if (!t) throw IccProfileError("Little CMS cannot convert with this profile");
    std::shared_ptr<void> const transform(t, TransformDeleter{});
    return [transform](Pixel* pixels, std::size_t count) {
        // The library counts pixels in 32 bits, while `count` may be wider; 150000 pixels go
        // through as 65536, 65536 and 18928.
        constexpr std::size_t chunk = 1 << 16;
        for (std::size_t i = 0; i < count; i += chunk) {
            auto const n = static_cast<cmsUInt32Number>(std::min(chunk, count - i));
            cmsDoTransform(transform.get(), pixels + i, pixels + i, n);
        }
    };
}

// Between a grey profile and an RGB one: grey is the red channel of each pixel, and comes out
// in all three.
PixelTransform greyTransform(cmsHPROFILE from, cmsHPROFILE to, bool fromGrey) {
    // The side that is grey has one float per pixel and the other has three, so the two formats
    // swap with the direction.
    cmsHTRANSFORM const t = cmsCreateTransform(from, fromGrey ? TYPE_GRAY_FLT : TYPE_RGB_FLT, to,
                                               fromGrey ? TYPE_RGB_FLT : TYPE_GRAY_FLT,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (!t) throw IccProfileError("Little CMS cannot convert with this grey profile");
    std::shared_ptr<void> const transform(t, TransformDeleter{});
    return [transform, fromGrey](Pixel* pixels, std::size_t count) {
        constexpr std::size_t chunk = 1 << 14;
        // The buffers belong to the call, not to the closure, so that several threads can run the
        // same transform at once.
        std::vector<float> grey(chunk);
        std::vector<float> rgb(3 * chunk);
        for (std::size_t i = 0; i < count; i += chunk) {
            std::size_t const n = std::min(chunk, count - i);
            Pixel* const p = pixels + i;
            // Both buffers are filled whatever the direction; one is the input and the other is
            // simply overwritten by the result.
            for (std::size_t k = 0; k < n; ++k) {
                grey[k] = p[k].r;
                rgb[3 * k] = p[k].r;
                rgb[3 * k + 1] = p[k].g;
                rgb[3 * k + 2] = p[k].b;
            }
            if (fromGrey) {
                cmsDoTransform(transform.get(), grey.data(), rgb.data(),
                               static_cast<cmsUInt32Number>(n));
                for (std::size_t k = 0; k < n; ++k)
                    p[k] = Pixel{rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2], p[k].a};
            } else {
                cmsDoTransform(transform.get(), rgb.data(), grey.data(),
                               static_cast<cmsUInt32Number>(n));
                for (std::size_t k = 0; k < n; ++k)
                    p[k] = Pixel{grey[k], grey[k], grey[k], p[k].a};
            }
        }
    };
}

// A curve of a profile tabulated over 0 to 1 and read with linear interpolation; values
// outside are evaluated exactly. Indexed by the square root of the value when the curve is an
// inverse (light to code), whose steepness near black a uniform table would not follow.
class CurveTable {
public:
    // The curve is duplicated because the one passed in belongs to a profile or a temporary that
    // goes away first. One value more than `entries` is kept so that the last interval has an
    // upper neighbour too.
    CurveTable(cmsToneCurve const* curve, bool squareRootIndex)
        : exact_(cmsDupToneCurve(curve), CurveFreer{}), squareRoot_(squareRootIndex),
          values_(entries + 1) {
        for (std::size_t i = 0; i <= entries; ++i) {
            float const t = static_cast<float>(i) / static_cast<float>(entries);
            // With square root indexing, entry i holds the curve at (i / entries) squared, which
            // matches the lookup below: x = 0.25 has the root 0.5, lands on entry 8192, and that
            // entry was computed at 0.5 x 0.5 = 0.25.
            values_[i] = cmsEvalToneCurveFloat(exact_.get(), squareRoot_ ? t * t : t);
        }
    }

    float operator()(float x) const {
        // The test is written as a negation so that NaN, which fails both comparisons, also takes
        // this way and is never turned into an index.
        if (!(x >= 0.0f && x <= 1.0f)) return cmsEvalToneCurveFloat(exact_.get(), x);
        float const position = (squareRoot_ ? std::sqrt(x) : x) * static_cast<float>(entries);
        // At x = 1 the position is 16384; the index is held at 16383, the fraction becomes 1 and
        // the result is exactly the last value.
        auto const i = std::min(static_cast<std::size_t>(position), entries - 1);
        float const f = position - static_cast<float>(i);
        return values_[i] + f * (values_[i + 1] - values_[i]);
    }

private:
    static constexpr std::size_t entries = 16384;
    // Copies of a table share this curve, and the last of them frees it.
    std::shared_ptr<cmsToneCurve> exact_;
    bool squareRoot_;
    std::vector<float> values_;
};

// The profile's colorants as the columns of a matrix to D50 XYZ.
Matrix3 colorantMatrix(cmsHPROFILE profile) {
    constexpr cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                         cmsSigBlueColorantTag};
    Matrix3 m{};
    for (std::size_t c = 0; c < 3; ++c) {
        auto const* xyz = static_cast<cmsCIEXYZ const*>(cmsReadTag(profile, tags[c]));
        if (!xyz) throw IccProfileError("an ICC profile without its colorants");
        // Index c, 3 + c and 6 + c form column c of the row-major matrix, so that RGB (1, 0, 0)
        // gives the red colorant.
        m[c] = xyz->X;
        m[3 + c] = xyz->Y;
        m[6 + c] = xyz->Z;
    }
    return m;
}

struct MatrixShaper {
    PixelTransform toRec2020;
    PixelTransform fromRec2020;
};

// A matrix/curve profile converted the way Little CMS converts between two such profiles (the
// curves, then the colorant matrices through D50 XYZ), with the curves tabulated, which on a 4K
// frame is about twenty times faster than Little CMS's own float transform.
MatrixShaper matrixShaper(cmsHPROFILE profile, cmsHPROFILE wide) {
    constexpr cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    std::vector<CurveTable> decode;
    std::vector<CurveTable> encode;
    for (cmsTagSignature tag : trcs) {
        auto const* curve = static_cast<cmsToneCurve const*>(cmsReadTag(profile, tag));
        if (!curve) throw IccProfileError("an ICC profile without its curves");
        // The reversed curve is a new object owned here, while `curve` stays the profile's. Each
        // table makes its own duplicate, so neither is needed after this round of the loop.
        Curve const reversed(cmsReverseToneCurve(curve));
        if (!reversed) throw IccProfileError("an ICC profile whose curves cannot be inverted");
        decode.emplace_back(curve, false);
        encode.emplace_back(reversed.get(), true);
    }
    // Read from right to left: the profile's linear RGB to D50 XYZ, then D50 XYZ to linear
    // Rec.2020. Both sets of colorants are stored relative to D50 already, so no further
    // adaptation of the white belongs in between.
    Matrix3 const forward = multiply(inverse(colorantMatrix(wide)), colorantMatrix(profile));
    auto const toFloats = [](Matrix3 const& m) {
        std::array<float, 9> f{};
        for (std::size_t i = 0; i < 9; ++i)
            f[i] = static_cast<float>(m[i]);
        return f;
    };
    std::array<float, 9> const m = toFloats(forward);
    std::array<float, 9> const back = toFloats(inverse(forward));
    // Three tables of 16385 floats take close to 200 kB. Sharing them through a pointer to const
    // makes copies of the transform cheap and lets threads read them together.
    auto const in = std::make_shared<std::vector<CurveTable> const>(std::move(decode));
    auto const out = std::make_shared<std::vector<CurveTable> const>(std::move(encode));
    MatrixShaper shaper;
    // The curves come first, as the matrix only holds for linear light.
    shaper.toRec2020 = [in, m](Pixel* pixels, std::size_t count) {
        std::vector<CurveTable> const& c = *in;
        for (std::size_t i = 0; i < count; ++i) {
            Pixel& p = pixels[i];
            float const r = c[0](p.r);
            float const g = c[1](p.g);
            float const b = c[2](p.b);
            p.r = m[0] * r + m[1] * g + m[2] * b;
            p.g = m[3] * r + m[4] * g + m[5] * b;
            p.b = m[6] * r + m[7] * g + m[8] * b;
        }
    };
    // The exact reverse order: the inverse matrix first, then the curves from light to code.
    // Colours outside the profile's gamut leave the matrix below 0 or above 1 and take the table's
    // exact path.
    shaper.fromRec2020 = [out, back](Pixel* pixels, std::size_t count) {
        std::vector<CurveTable> const& c = *out;
        for (std::size_t i = 0; i < count; ++i) {
            Pixel& p = pixels[i];
            float const r = back[0] * p.r + back[1] * p.g + back[2] * p.b;
            float const g = back[3] * p.r + back[4] * p.g + back[5] * p.b;
            float const b = back[6] * p.r + back[7] * p.g + back[8] * p.b;
            p.r = c[0](r);
            p.g = c[1](g);
            p.b = c[2](b);
        }
    };
    return shaper;
}

std::vector<std::uint8_t> const& linearRec2020Profile() {
    return nativeIccProfile(encodingLinearRec2020);
}

} // namespace

// The language builds a local static once, even when several threads arrive together, and the
// returned reference stays valid until the program ends. All profiles are built on the first call,
// whatever code is asked for. effectiveEncoding has to return an index below encodingCount.
std::vector<std::uint8_t> const& nativeIccProfile(int code) {
    static std::array<std::vector<std::uint8_t>, encodingCount> const profiles = [] {
        std::array<std::vector<std::uint8_t>, encodingCount> built;
        for (int c = 0; c < encodingCount; ++c)
            built[static_cast<std::size_t>(c)] = buildNative(c);
        return built;
    }();
    return profiles[static_cast<std::size_t>(effectiveEncoding(code))];
}

namespace {

// Ends in one of three ways: `unused` says why the profile does not apply, `native` names the
// encoding it equals, or `foreign` holds its conversions. A profile that should apply but cannot
// be read or converted throws instead.
IccReading interpret(std::vector<std::uint8_t> const& bytes) {
    Profile const profile = open(bytes);
    IccReading reading;
    reading.name = descriptionOf(profile.get());
    // As a number: a file's profile may name a colour space no enumerator stands for.
    auto const data = static_cast<std::uint32_t>(cmsGetColorSpace(profile.get()));
    auto const rgb = static_cast<std::uint32_t>(cmsSigRgbData);
    // A CMYK profile, for instance, stops here with an explanation rather than an exception.
    if (data != rgb && data != static_cast<std::uint32_t>(cmsSigGrayData)) {
        reading.unused = "its ICC profile \"" + reading.name +
                         "\" is not for RGB or grey data and does not apply";
        return reading;
    }
    // Only RGB profiles are compared. The first match wins, so of two encodings with equal
    // profiles the lower code is reported.
    if (data == rgb)
        for (int code = 0; code < encodingCount; ++code) {
            Profile const native = open(nativeIccProfile(code));
            if (sameMatrixAndCurves(profile.get(), native.get())) {
                reading.native = code;
                return reading;
            }
        }
    // The pixels go into Rec.2020 before the render and back after it, so a profile that works in
    // one direction only is turned down.
    if (!cmsIsIntentSupported(profile.get(), INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT) ||
        !cmsIsIntentSupported(profile.get(), INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_OUTPUT))
        throw IccProfileError("the ICC profile \"" + reading.name +
                              "\", which cannot convert both ways");
    Profile const wide = open(linearRec2020Profile());
    auto space = std::make_shared<ForeignColourspace>();
    space->description = "the ICC profile \"" + reading.name + "\"";
    space->matrixOnly = false;
    if (data == cmsSigGrayData) {
        // Grey pictures are read as three equal channels; the output, written in RGB, cannot
        // carry a grey profile and takes its format's convention.
        space->toRec2020 = greyTransform(profile.get(), wide.get(), true);
        space->fromRec2020 = greyTransform(wide.get(), profile.get(), false);
        space->holds = [](FileFormat, SampleType) { return false; };
    } else {
        // This quick way needs a profile that is fully described by colorants and curves; one with
        // lookup tables goes through the library's own transform.
        if (cmsIsMatrixShaper(profile.get())) {
            MatrixShaper const shaper = matrixShaper(profile.get(), wide.get());
            space->toRec2020 = shaper.toRec2020;
            space->fromRec2020 = shaper.fromRec2020;
        } else {
            space->toRec2020 = transformBetween(profile.get(), wide.get());
            space->fromRec2020 = transformBetween(wide.get(), profile.get());
        }
        // An 8-bit PNG is accepted, whereas a float32 TIFF is not.
        space->holds = [](FileFormat format, SampleType type) {
            bool const tagged = format == FileFormat::tiff || format == FileFormat::png ||
                                format == FileFormat::jpeg;
            return tagged && type != SampleType::half && type != SampleType::float32;
        };
    }
    std::string const name = reading.name;
    // The profile's bytes and name are captured by copy, so an output gets the very bytes that
    // were read, however long after.
    space->tag = [bytes, name](Metadata& metadata, FileFormat) {
        metadata.remove("colorInteropID");
        metadata.remove("chromaticities");
        metadata.remove("oiio:Gamma");
        metadata.setString("oiio:ColorSpace", name);
        metadata.setInt("Exif:ColorSpace", 65535);
        metadata.setBytes("ICCProfile", bytes);
    };
    reading.foreign = space;
    return reading;
}

} // namespace

IccReading readIccProfile(std::vector<std::uint8_t> const& bytes) {
    // The frames of a sequence carry the same profile: it is read once, and its conversion (with
    // its tables) is shared by every frame.
    static std::mutex mutex;
    static std::unordered_map<std::string, IccReading> known;
    // The whole profile is the key, so two profiles share a reading only when they agree in every
    // byte.
    std::string const key(bytes.begin(), bytes.end());
    {
        std::lock_guard<std::mutex> const lock(mutex);
        if (auto const found = known.find(key); found != known.end()) return found->second;
    }
    // The lock is not held while the profile is read, so other threads can still look up theirs.
    // Two threads may then read the same new profile; emplace keeps the first result and each
    // returns its own, equal one. A profile that throws is not remembered and is read again next
    // time.
    IccReading reading = interpret(bytes);
    std::lock_guard<std::mutex> const lock(mutex);
    // A new profile that finds 16 stored empties the map before it goes in, which bounds the
    // memory. Conversions already handed out stay alive through their shared pointers.
    if (known.size() >= 16) known.clear();
    known.emplace(key, reading);
    return reading;
}

// Uses the same steps as the native profiles, with a pure power curve: gamma 2 turns code 0.5 into
// 0.25 linear.
std::vector<std::uint8_t> matrixCurveProfile(Chromaticities const& c, double gamma,
                                             std::string const& description) {
    Curve const curve(cmsBuildGamma(nullptr, gamma));
    return save(rgbProfile(c, curve.get(), description).get());
}

// A grey profile has a white and one curve but no primaries, so rgbProfile cannot build it. The
// curve is copied into the profile and freed here.
std::vector<std::uint8_t> greyCurveProfile(double gamma, std::string const& description) {
    Curve const curve(cmsBuildGamma(nullptr, gamma));
    cmsCIExyY const white{0.3127, 0.3290, 1.0};
    Profile profile(cmsCreateGrayProfile(&white, curve.get()));
    if (!profile) throw IccProfileError("Little CMS could not build the profile " + description);
    describe(profile.get(), description);
    return save(profile.get());
}

} // namespace corvane::tool
