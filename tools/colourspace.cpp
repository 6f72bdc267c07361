/*
 * Works out which encoding a file's pixels hold, which one an output gets, and moves pixels and
 * tags from one to the other. A header goes through inputColourspace, which trusts an ICC profile
 * first, then named tags, chromaticities and finally the format's convention. outputColourspace
 * weighs that choice against the output's format and sample type, and convertOutput carries it
 * out. The tags convertColourspace writes are the ones the reading half looks for, so the two
 * sides have to change together. There is no mutable shared state: the tables are constant, and
 * results travel in ColourspaceChoice or in the image itself.
 */
#include "tools/colourspace.h"

#include <array>
#include <cmath>
#include <vector>

#include "encoding/names.h"
#include "encoding/transfer.h"
#include "tools/icc_profile.h"
#include "tools/lower_case.h"
#include "tools/options.h"

namespace corvane::tool {

namespace {

// The code is the index into encodingTokens, 0 to 6. Lookups lower-case the caller's name but not
// the table's, so an entry with a capital letter would never match.
struct Alias {
    char const* name; // lower case
    int code;
};

// Names of the seven encodings in OpenImageIO and in common configurations.
constexpr Alias aliases[] = {
    {"rec1886_rec709_display", 0},
    {"rec709", 0},
    {"rec.709", 0},
    {"rec1886", 0},
    {"bt1886", 0},
    {"gamma2.4", 0},
    {"g24_rec709", 0},
    {"gamma 2.4 rec.709 - display", 0},
    {"rec.1886 rec.709 - display", 0},
    {"srgb_display", 1},
    {"srgb", 1},
    {"srgb - display", 1},
    {"srgb - texture", 1},
    {"srgb_tx", 1},
    {"srgb_texture", 1},
    {"srgb encoded rec.709 (srgb)", 1},
    {"utility - srgb - texture", 1},
    {"lin_rec709_srgb", 2},
    {"lin_srgb", 2},
    {"lin_rec709", 2},
    {"linear_srgb", 2},
    {"srgb linear", 2},
    {"linear rec.709 (srgb)", 2},
    {"utility - linear - srgb", 2},
    {"utility - linear - rec.709", 2},
    {"davinci_intermediate_widegamut", 3},
    {"davinci intermediate widegamut", 3},
    {"davinci wide gamut intermediate", 3},
    {"acescct", 4},
    {"aces - acescct", 4},
    {"acescct_ap1", 4},
    {"acescg", 5},
    {"aces - acescg", 5},
    {"lin_ap1", 5},
    {"lin_rec2020", 6},
    {"lin_rec709_scene", 2},
    {"lin_ap1_scene", 5},
    {"lin_rec2020_scene", 6},
    {"srgb_rec709_display", 1},
    {"g24_rec709_display", 0},
    {"acescct_ap1_scene", 4},
    {"linear rec.2020", 6},
    {"utility - linear - rec.2020", 6},
};

// Names that say "scene-linear" without naming primaries.
bool genericLinear(std::string const& l) {
    // Kept out of the alias table because the primaries may be stated elsewhere: taggedColourspace
    // looks at an EXR's chromaticities before it settles for linear Rec.709.
    return l == "linear" || l == "scene_linear" || l == "scene-linear";
}

// These values carry no information about the encoding, so they count as no name at all and the
// chromaticities or the convention decide, instead of the file being refused as an unknown
// colourspace.
bool unreported(std::string const& l) {
    return l.empty() || l == "raw" || l == "ofx_raw";
}

// Chromaticities red xy, green xy, blue xy, white xy.
using NativeChromaticities = std::array<float, 8>;
constexpr NativeChromaticities rec709Chroma{0.64f, 0.33f, 0.30f,   0.60f,
                                            0.15f, 0.06f, 0.3127f, 0.3290f};
// The white point is not the 0.3127, 0.3290 of the other three sets. Its x differs by about 0.009,
// more than near allows, so AP1 primaries with that other white are not taken for ACEScg.
constexpr NativeChromaticities ap1Chroma{0.713f, 0.293f, 0.165f,   0.830f,
                                         0.128f, 0.044f, 0.32168f, 0.33767f};
constexpr NativeChromaticities rec2020Chroma{0.708f, 0.292f, 0.170f,  0.797f,
                                             0.131f, 0.046f, 0.3127f, 0.3290f};
constexpr NativeChromaticities davinciChroma{0.8000f, 0.3130f,  0.1682f, 0.9877f,
                                             0.0790f, -0.1155f, 0.3127f, 0.3290f};

// Returns a reference to one of the four constants, never a copy: convertColourspace compares its
// address with that of rec709Chroma. Both display encodings and linear Rec.709 share the default.
NativeChromaticities const& chromaticitiesOf(int code) {
    switch (effectiveEncoding(code)) {
    case encodingDavinciIntermediate:
        return davinciChroma;
    case encodingAcescct:
    case encodingAcescg:
        return ap1Chroma;
    case encodingLinearRec2020:
        return rec2020Chroma;
    default:
        return rec709Chroma;
    }
}

// The size test comes first because the loop reads eight values whatever the file stored. The
// comparison is written as a negated "<=" so that a NaN counts as a mismatch; a plain ">" would
// let it through.
bool near(std::vector<float> const& a, NativeChromaticities const& b) {
    if (a.size() != 8) return false;
    for (std::size_t i = 0; i < 8; ++i)
        if (!(std::fabs(a[i] - b[i]) <= 0.002f)) return false;
    return true;
}

// The linear encoding with these primaries, or nothing.
std::optional<int> linearWithPrimaries(std::vector<float> const& c) {
    // Only sets that belong to a linear native encoding are tried. The DaVinci primaries are left
    // out because their native encoding is logarithmic, and linear light must not be labelled with
    // it.
    if (near(c, rec709Chroma)) return encodingLinearRec709;
    if (near(c, ap1Chroma)) return encodingAcescg;
    if (near(c, rec2020Chroma)) return encodingLinearRec2020;
    return std::nullopt;
}

// Used for error text only. Four significant digits are kept, so 0.32168 prints as 0.3217, and the
// list may have any length since a wrong count is one of the errors reported.
std::string chromaticityText(std::vector<float> const& c) {
    std::string text;
    for (std::size_t i = 0; i < c.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%.4g", static_cast<double>(c[i]));
        if (i) text += ' ';
        text += number;
    }
    return text;
}

// Declared ahead of its definition because foreignChromaticities calls it. [[noreturn]] is what
// lets callers end a branch with it and carry on as if the value had been accepted.
[[noreturn]] void inexpressible(std::string const& path, std::string const& what);

// Linear light with chromaticities of its own, converted through linear Rec.2020. Throws
// ColourspaceError for values that give no usable matrix.
ColourspaceChoice foreignChromaticities(std::vector<float> const& c, std::string const& reason,
                                        std::string const& path) {
    // Starts as zeros and is complete only if all eight values pass the loop. The matrix is
    // therefore built only when usable is still true, and the return at the end is reached only
    // with a full set.
    Chromaticities stored{};
    bool usable = c.size() == 8;
    for (std::size_t i = 0; usable && i < 8; ++i) {
        stored[i] = static_cast<double>(c[i]);
        // Odd positions are the y coordinates. Turning xy into XYZ divides by y, so a y of zero or
        // below 1e-6 is refused before the matrix is built; x needs only to be finite.
        usable = std::isfinite(stored[i]) && (i % 2 == 0 || stored[i] > 1e-6);
    }
    if (usable) {
        // Finite coordinates can still give a singular or nearly singular matrix, for instance
        // when the three primaries lie on one line. Infinite, NaN or huge entries reveal that
        // here, before any pixel is multiplied by them.
        Matrix3 const m = toRec2020Matrix(stored);
        for (double v : m)
            usable = usable && std::isfinite(v) && std::fabs(v) < 1e6;
    }
    if (!usable)
        inexpressible(path, "linear light with the unusable chromaticities " + chromaticityText(c));
    return {encodingLinearRec2020, reason, foreignFromChromaticities(stored)};
}

[[noreturn]] void inexpressible(std::string const& path, std::string const& what) {
    throw ColourspaceError("'" + path + "' is in " + what +
                           ", which none of the seven native colourspaces expresses (" +
                           nativeNameList() +
                           "); convert it first, or give --input-colourspace NAME to say which "
                           "of them it is");
}

char const* formatName(FileFormat format) {
    switch (format) {
    case FileFormat::openexr:
        return "OpenEXR";
    case FileFormat::tiff:
        return "TIFF";
    case FileFormat::png:
        return "PNG";
    case FileFormat::jpeg:
        return "JPEG";
    case FileFormat::dpx:
        return "DPX";
    case FileFormat::hdr:
        return "Radiance HDR";
    }
    return "image";
}

bool floatSamples(SampleType type) {
    return type == SampleType::half || type == SampleType::float32;
}

// DPX is tested first because its convention ignores the sample type, which is also why the reason
// leaves out "float" or "integer" for it. A half EXR yields linear Rec.709 "by the convention of
// float OpenEXR"; an 8-bit PNG yields sRGB.
ColourspaceChoice convention(FileFormat format, SampleType type) {
    std::string const kind = floatSamples(type) ? "float " : "integer ";
    std::string const reason = std::string("by the convention of ") +
                               (format == FileFormat::dpx ? "" : kind.c_str()) + formatName(format);
    if (format == FileFormat::dpx) return {encodingRec709Gamma24, reason};
    if (floatSamples(type)) return {encodingLinearRec709, reason};
    return {encodingSrgb, reason};
}

// Codes 3 and 4, the log encodings, are in neither this group nor isDisplay's. outputColourspace
// relies on that gap to let them into both float and integer files.
bool isLinear(int code) {
    return code == encodingLinearRec709 || code == encodingAcescg || code == encodingLinearRec2020;
}

bool isDisplay(int code) {
    return code == encodingRec709Gamma24 || code == encodingSrgb;
}

// The colour interop name of an encoding as an EXR stores it; the two log encodings, which have
// none, keep their native names.
char const* interopName(int code) {
    switch (effectiveEncoding(code)) {
    case encodingRec709Gamma24:
        return "g24_rec709_display";
    case encodingSrgb:
        return "srgb_rec709_display";
    case encodingLinearRec709:
        return "lin_rec709_scene";
    case encodingAcescg:
        return "lin_ap1_scene";
    case encodingLinearRec2020:
        return "lin_rec2020_scene";
    default:
        return encodingTokens[effectiveEncoding(code)];
    }
}

// Decides both where a profile is looked for on reading and where one is written, so a format
// added here gains both at once.
bool carriesIcc(FileFormat format) {
    return format == FileFormat::tiff || format == FileFormat::png || format == FileFormat::jpeg;
}

// How a DPX header states each encoding, in OpenImageIO's names for its transfer and
// colorimetric fields; the image element's description holds the native name, which tells apart
// the encodings DPX has no code for (sRGB, the two log encodings, the wide linear gamuts).
struct DpxTags {
    char const* transfer;
    char const* colorimetric;
};

// Several codes share a pair: 3 and 4 are both Logarithmic with User defined, 5 and 6 both Linear
// with User defined. Only the description separates them. dpxColourspace matches against these
// same strings, so changing one stops files already written with it from being recognised.
DpxTags dpxTags(int code) {
    switch (effectiveEncoding(code)) {
    case encodingRec709Gamma24:
        return {"ITU-R 709-4", "ITU-R 709-4"};
    case encodingSrgb:
        return {"User defined", "ITU-R 709-4"};
    case encodingLinearRec709:
        return {"Linear", "ITU-R 709-4"};
    case encodingDavinciIntermediate:
    case encodingAcescct:
        return {"Logarithmic", "User defined"};
    default:
        return {"Linear", "User defined"};
    }
}

// The colourspace a DPX header states, or nothing when its fields leave it to the convention.
std::optional<ColourspaceChoice> dpxColourspace(ImageHeader const& header,
                                                std::string const& path) {
    std::string const transfer = header.metadata.getString("dpx:Transfer").value_or("");
    std::string const colorimetric = header.metadata.getString("dpx:Colorimetric").value_or("");
    std::string const description = header.metadata.getString("ImageDescription").value_or("");
    // All three fields must agree before the description is believed. A description left behind
    // after another program changed the transfer therefore does not win, and the transfer alone is
    // judged below.
    for (int code = 0; code < encodingCount; ++code) {
        DpxTags const tags = dpxTags(code);
        if (lowerCase(description) == lowerCase(nativeName(code)) &&
            lowerCase(transfer) == lowerCase(tags.transfer) &&
            lowerCase(colorimetric) == lowerCase(tags.colorimetric))
            return ColourspaceChoice{code,
                                     "from the DPX transfer \"" + transfer + "\", colorimetric \"" +
                                         colorimetric + "\" and description",
                                     nullptr};
    }
    std::string const l = lowerCase(transfer);
    // Reached by files whose description is not a matching native name, including those
    // convertColourspace writes for codes 0 and 2, where it keeps the file's own description or
    // removes it.
    if (l == "itu-r 709-4")
        return ColourspaceChoice{encodingRec709Gamma24,
                                 "from the DPX transfer \"" + transfer + "\"", nullptr};
    if (l == "linear")
        return ColourspaceChoice{encodingLinearRec709, "from the DPX transfer \"Linear\"", nullptr};
    // A log transfer without a matching description does not say which log curve was used, so it
    // is an error and not a guess by convention.
    if (l == "logarithmic" || l == "printing density")
        inexpressible(path, "the DPX transfer \"" + transfer + "\"");
    return std::nullopt;
}

} // namespace

// Looks only at the alias table and the generic linear names, not at encodingTokens, so a native
// name is found only if the table lists it too. "ACES - ACEScg" becomes "aces - acescg" and gives
// 5.
std::optional<int> encodingForName(std::string const& name) {
    std::string const l = lowerCase(name);
    for (Alias const& a : aliases)
        if (l == a.name) return a.code;
    if (genericLinear(l)) return encodingLinearRec709;
    return std::nullopt;
}

int encodingForOption(std::string const& name, std::string const& option) {
    if (std::optional<int> const code = encodingForName(name)) return *code;
    throw UsageError("unknown " + option + " '" + name + "': use one of " + nativeNameList());
}

char const* nativeName(int code) noexcept {
    return encodingTokens[effectiveEncoding(code)];
}

std::string nativeNameList() {
    std::string list;
    for (int code = 0; code < encodingCount; ++code) {
        if (code) list += ", ";
        list += encodingTokens[code];
    }
    return list;
}

namespace {

// The colourspace of a file from its tags other than an ICC profile, else its convention.
ColourspaceChoice taggedColourspace(ImageHeader const& header, std::string const& path) {
    // Chromaticities are taken from OpenEXR headers alone; for other formats this stays empty and
    // the branches that use it are skipped.
    std::optional<std::vector<float>> const chroma =
        header.format == FileFormat::openexr ? header.metadata.getFloats("chromaticities")
                                             : std::nullopt;
    // An EXR keeps its colourspace in "colorInteropID"; OpenImageIO reports every EXR as
    // "Linear" in oiio:ColorSpace.
    std::optional<std::string> const interop = header.metadata.getString("colorInteropID");
    char const* const attribute = interop ? "colorInteropID" : "oiio:ColorSpace";
    std::string const named =
        interop ? *interop : header.metadata.getString("oiio:ColorSpace").value_or("");
    std::string l = lowerCase(named);
    // OpenImageIO's generic name for every EXR and Radiance HDR says nothing about this one.
    if (!interop && (header.format == FileFormat::openexr || header.format == FileFormat::hdr) &&
        genericLinear(l))
        l.clear();
    std::string const from = std::string("from ") + attribute + " \"" + named + "\"";
    // The DPX fields go before oiio:ColorSpace. When they decide nothing, control carries on to
    // that attribute and then to the convention.
    if (header.format == FileFormat::dpx)
        if (std::optional<ColourspaceChoice> choice = dpxColourspace(header, path))
            return std::move(*choice);
    if (!unreported(l)) {
        // Chromaticities exist only for an EXR, and an EXR's generic oiio:ColorSpace was cleared
        // above, so this branch serves a colorInteropID such as "scene_linear". The name supplies
        // the linear curve and the chromaticities supply the primaries.
        if (genericLinear(l) && chroma) {
            if (std::optional<int> const code = linearWithPrimaries(*chroma))
                return {*code, from + " and the chromaticities", nullptr};
            return foreignChromaticities(*chroma, from + " and the chromaticities", path);
        }
        // Runs before the alias lookup so that the number decides. "gamma2.2" yields 2.2 from its
        // sixth character on and is read as sRGB; "gamma1.8" is near neither 2.4 nor 2.2 and is
        // refused. "gammacorrected" without an oiio:Gamma counts as 0 and is refused as well.
        if (l == "gammacorrected" || l == "gamma2.2" || l == "gamma2.4" || l == "gamma1.8") {
            float const gamma =
                l == "gammacorrected"
                    ? std::stof(header.metadata.getString("oiio:Gamma").value_or("0"))
                    : std::stof(l.substr(5));
            if (std::fabs(gamma - 2.4f) < 0.01f) return {encodingRec709Gamma24, from + " 2.4"};
            if (std::fabs(gamma - 2.2f) < 0.01f)
                return {encodingSrgb, from + " (gamma 2.2, read as sRGB)"};
            inexpressible(path, "a gamma " + std::to_string(gamma) + " encoding");
        }
        if (std::optional<int> const code = encodingForName(named)) return {*code, from};
        inexpressible(path, "the colourspace \"" + named + "\" (" + attribute + ")");
    }
    // Chromaticities give primaries but no curve. Float samples are taken to be linear light with
    // those primaries; for other sample types that assumption does not hold, so the convention
    // applies.
    if (chroma) {
        if (!floatSamples(header.sampleType)) return convention(header.format, header.sampleType);
        if (std::optional<int> const code = linearWithPrimaries(*chroma))
            return {*code, "from the chromaticities", nullptr};
        return foreignChromaticities(*chroma, "from the chromaticities", path);
    }
    return convention(header.format, header.sampleType);
}

} // namespace

ColourspaceChoice inputColourspace(ImageHeader const& header, std::string const& path) {
    // A TIFF, PNG or JPEG says what it is in its ICC profile; OpenImageIO's oiio:ColorSpace for
    // it is a guess.
    std::optional<std::vector<std::uint8_t>> const icc =
        carriesIcc(header.format) ? header.metadata.getBytes("ICCProfile") : std::nullopt;
    if (!icc) return taggedColourspace(header, path);
    IccReading reading;
    try {
        reading = readIccProfile(*icc);
    } catch (IccProfileError const& e) {
        // Turns a profile error into a ColourspaceError naming the file, so callers have one
        // exception type to handle for a colourspace that cannot be expressed.
        inexpressible(path, e.what());
    }
    if (reading.native)
        return {*reading.native, "from its ICC profile \"" + reading.name + "\"", nullptr};
    if (reading.foreign) return {encodingLinearRec2020, "embedded in the file", reading.foreign};
    // The profile was readable but gave neither a native nor a foreign colourspace. The tags
    // decide, and the profile's own explanation is added to the reason so that the printed note
    // shows why it was passed over.
    ColourspaceChoice choice = taggedColourspace(header, path);
    choice.reason += "; " + reading.unused;
    return choice;
}

// The range test comes first, so a code outside 0 to 6 is never recordable, whatever the format.
bool recordsColourspace(FileFormat format, int code) {
    if (code < 0 || code >= encodingCount) return false;
    switch (format) {
    case FileFormat::openexr:
    case FileFormat::tiff:
    case FileFormat::png:
    case FileFormat::jpeg:
    case FileFormat::dpx:
        return true;
    case FileFormat::hdr:
        return false;
    }
    return false;
}

ColourspaceChoice outputColourspace(FileFormat format, SampleType written,
                                    ColourspaceChoice const& input, std::optional<int> requested) {
    if (requested) return {*requested, "as given", nullptr};
    // A foreign input must be handled before the tests on input.code, which for it is only the
    // linear Rec.2020 stand-over used in conversion and says nothing about what the file holds.
    if (input.foreign) {
        if (input.foreign->holds(format, written))
            return {encodingLinearRec2020, "as the input", input.foreign};
        return convention(format, written);
    }
    // Keeps display curves out of float files and linear light out of integer ones. An sRGB input
    // written as half EXR fails and becomes linear Rec.709; an ACEScct input passes for an 8-bit
    // PNG and is kept.
    bool const fits = floatSamples(written) ? !isDisplay(input.code) : !isLinear(input.code);
    if (!fits) return convention(format, written);
    if (recordsColourspace(format, input.code)) return {input.code, "as the input", nullptr};
    // Reached when the sample type suits the encoding but the format has no tag for it, as with
    // ACEScg into Radiance HDR. Keeping it would produce a file that reads back as linear Rec.709
    // with the wrong primaries.
    ColourspaceChoice choice = convention(format, written);
    choice.reason = std::string(formatName(format)) + " cannot record " + nativeName(input.code) +
                    ", the input's; " + choice.reason;
    return choice;
}

std::string choiceName(ColourspaceChoice const& choice) {
    return choice.foreign ? choice.foreign->description : nativeName(choice.code);
}

void convertOutput(ImageFile& image, int rendered, ColourspaceChoice const& output,
                   FileFormat outputFormat) {
    if (!output.foreign) {
        convertColourspace(image, rendered, output.code, outputFormat);
        return;
    }
    // The order matters: this call converts and also tags the image as linear Rec.2020, then the
    // pixels leave Rec.2020, and the foreign tagging comes last so that it has the final word on
    // the metadata.
    convertColourspace(image, rendered, encodingLinearRec2020, outputFormat);
    convertFromRec2020(image, *output.foreign);
    output.foreign->tag(image.metadata, outputFormat);
}

void convertPixels(ImageFile& image, int from, int to) {
    if (from == to) return;
    bool const premultiplied = image.alpha == AlphaState::premultiplied;
    // Between two linear encodings only a matrix applies, and scaling by alpha before or after a
    // matrix gives the same colour, so the division is needed only when a curve is involved.
    bool const curves = !isLinear(from) || !isLinear(to);
    for (Pixel& p : image.pixels.pixels) {
        float const a = p.a;
        // A pixel with zero alpha cannot be divided and is converted as it stands. With alpha 0.5,
        // a stored 0.25 is converted as 0.5 and the result is halved again; alpha itself is never
        // changed.
        bool const divide = premultiplied && curves && a > 0.0f;
        V3 c{p.r, p.g, p.b};
        if (divide) c = V3{c.r / a, c.g / a, c.b / a};
        c = fromLinear(toLinear(c, from), to);
        if (divide) c = V3{c.r * a, c.g * a, c.b * a};
        p = Pixel{c.r, c.g, c.b, a};
    }
}

void convertColourspace(ImageFile& image, int from, int to, FileFormat outputFormat) {
    convertPixels(image, from, to);
    // A gamma figure from the source file would describe the old curve, and taggedColourspace
    // consults it for gamma-corrected files.
    image.metadata.remove("oiio:Gamma");
    image.metadata.setString("oiio:ColorSpace", to == encodingSrgb ? "sRGB" : nativeName(to));
    if (carriesIcc(outputFormat)) {
        image.metadata.setBytes("ICCProfile", nativeIccProfile(to));
        image.metadata.setInt("Exif:ColorSpace", to == encodingSrgb ? 1 : 65535);
    } else {
        image.metadata.remove("ICCProfile");
    }
    if (outputFormat == FileFormat::dpx) {
        DpxTags const tags = dpxTags(to);
        image.metadata.setString("dpx:Transfer", tags.transfer);
        image.metadata.setString("dpx:Colorimetric", tags.colorimetric);
        // Rec.1886 and linear Rec.709 have codes of their own and keep the file's description,
        // unless it is a native name, which would now be wrong.
        bool const coded = to == encodingRec709Gamma24 || to == encodingLinearRec709;
        // encodingForName also accepts aliases and generic words, so for the two coded encodings a
        // description of just "sRGB" or "linear" is removed too, while ordinary text is kept.
        std::optional<std::string> const description = image.metadata.getString("ImageDescription");
        if (!coded)
            image.metadata.setString("ImageDescription", nativeName(to));
        else if (description && encodingForName(*description))
            image.metadata.remove("ImageDescription");
    }
    if (outputFormat == FileFormat::openexr) {
        image.metadata.setString("colorInteropID", interopName(to));
        NativeChromaticities const& wanted = chromaticitiesOf(to);
        std::optional<std::vector<float>> const carried =
            image.metadata.getFloats("chromaticities");
        // Carried values within tolerance stay exactly as the file had them. With none carried,
        // they are written unless Rec.709 is wanted, which OpenEXR assumes when the attribute is
        // absent. The address comparison works because chromaticitiesOf returns the constant
        // itself.
        if (carried ? !near(*carried, wanted) : &wanted != &rec709Chroma)
            image.metadata.setFloats("chromaticities",
                                     std::vector<float>(wanted.begin(), wanted.end()));
    } else {
        // Left in place, these would describe the source's primaries and name, not the encoding
        // just written.
        image.metadata.remove("chromaticities");
        image.metadata.remove("colorInteropID");
    }
}

} // namespace corvane::tool
