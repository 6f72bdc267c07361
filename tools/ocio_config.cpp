/*
 * Turns an OpenColorIO configuration into ready-made pixel conversions to and from linear
 * Rec.2020. Loading comes first and settles how that space is reached, by a colourspace of the
 * configuration or by the aces_interchange role and a matrix; the conversion methods branch on
 * that stored choice. They build a transform, and one helper has OpenColorIO make a CPU processor
 * of it and rewords errors as OcioError. The foreign methods wrap such conversions with a rule on
 * sample types and a tagging function.
 */
#include "tools/ocio_config.h"

#include <OpenColorIO/OpenColorIO.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace corvane::tool {

namespace OCIO = OCIO_NAMESPACE;

struct OcioConversion::Impl {
    OCIO::ConstCPUProcessorRcPtr processor;
};

// Filled in by load and held as const afterwards. Either rec2020 is set, or it is empty and
// interchange names the colourspace to go through.
struct OcioConfig::Impl {
    std::string path;
    OCIO::ConstConfigRcPtr config;
    // Linear Rec.2020 is either a colourspace of the configuration, or the aces_interchange
    // role's colourspace (ACES2065-1) followed by ACES2065-1 to CIE XYZ D65 (OpenColorIO's own
    // Bradford-adapted built-in) and CIE XYZ D65 to Rec.2020.
    std::string rec2020;
    std::string interchange;
    std::string route;
};

namespace {

// CIE XYZ (D65) to linear Rec.2020 RGB: the inverse of the matrix whose columns are the XYZ of
// the Rec.2020 primaries (0.708, 0.292), (0.170, 0.797), (0.131, 0.046), scaled so that RGB 1,1,1
// is the D65 white (0.3127, 0.3290) at Y 1; computed in exact rational arithmetic.
constexpr double xyzToRec2020[16] = {
    1.716651187971,
    -0.355670783776,
    -0.253366281374,
    0.0, //
    -0.666684351832,
    1.616481236635,
    0.015768545814,
    0.0, //
    0.017639857445,
    -0.042770613258,
    0.942103121235,
    0.0, //
    0.0,
    0.0,
    0.0,
    1.0,
};

// Names configurations give linear Rec.2020 (OpenColorIO matches them without regard to case).
constexpr char const* rec2020Names[] = {
    "lin_rec2020",
    "lin_rec2020_scene",
    "Linear Rec.2020",
    "Utility - Linear - Rec.2020",
    "Linear Rec.2020 (scene)",
};

std::string inQuotes(std::string const& text) {
    return "'" + text + "'";
}

// The conversion of the configuration `impl` for `transform`.
OcioConversion conversion(OcioConfig::Impl const& impl, OCIO::ConstTransformRcPtr const& transform,
                          std::string const& what) {
    // Both steps stay inside the try, so a failure in either reaches the user with the
    // configuration's path and `what`.
    try {
        OCIO::ConstProcessorRcPtr const processor = impl.config->getProcessor(transform);
        auto converted = std::make_shared<OcioConversion::Impl>();
        converted->processor = processor->getDefaultCPUProcessor();
        return OcioConversion(std::move(converted));
    } catch (OCIO::Exception const& e) {
        throw OcioError("the OpenColorIO configuration " + inQuotes(impl.path) +
                        " cannot convert " + what + ": " + e.what());
    }
}

OCIO::TransformRcPtr colourspaceTransform(std::string const& from, std::string const& to) {
    OCIO::ColorSpaceTransformRcPtr t = OCIO::ColorSpaceTransform::Create();
    t->setSrc(from.c_str());
    t->setDst(to.c_str());
    return t;
}

// ACES2065-1 to linear Rec.2020, or back with `inverse`.
void appendAcesToRec2020(OCIO::GroupTransformRcPtr const& group, bool inverse) {
    // Going back needs each transform inverted and the order reversed: Rec.2020 to XYZ, then XYZ
    // to ACES2065-1. Inverting without swapping would feed Rec.2020 values to a step that expects
    // XYZ.
    OCIO::BuiltinTransformRcPtr const toXyz = OCIO::BuiltinTransform::Create();
    toXyz->setStyle("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD");
    OCIO::MatrixTransformRcPtr const toRec2020 = OCIO::MatrixTransform::Create();
    // OpenColorIO reads the sixteen numbers row by row, so the first four give red from X, Y and
    // Z.
    toRec2020->setMatrix(xyzToRec2020);
    if (inverse) {
        toRec2020->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
        toXyz->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
        group->appendTransform(toRec2020);
        group->appendTransform(toXyz);
    } else {
        group->appendTransform(toXyz);
        group->appendTransform(toRec2020);
    }
}

// Tags an output as in `colourspace` instead of the native tags: oiio:ColorSpace (which PNG
// keeps), an EXR's colorInteropID, and a DPX's description with its transfer and colorimetric
// "User defined"; TIFF and JPEG keep no name, and no ICC profile speaks for a configuration.
std::function<void(Metadata&, FileFormat)> taggedAs(std::string const& colourspace) {
    // The name is captured by value, since the returned function outlives the call and its
    // argument.
    return [colourspace](Metadata& metadata, FileFormat format) {
        // Chromaticities, a profile or a gamma describing another colourspace would contradict the
        // name written below, so they are removed first.
        metadata.remove("chromaticities");
        metadata.remove("ICCProfile");
        metadata.remove("oiio:Gamma");
        metadata.setString("oiio:ColorSpace", colourspace);
        if (format == FileFormat::openexr)
            metadata.setString("colorInteropID", colourspace);
        else
            metadata.remove("colorInteropID");
        if (format == FileFormat::dpx) {
            metadata.setString("dpx:Transfer", "User defined");
            metadata.setString("dpx:Colorimetric", "User defined");
            metadata.setString("ImageDescription", colourspace);
        }
    };
}

std::string joined(std::vector<std::string> const& names) {
    std::string text;
    for (std::string const& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

} // namespace

void OcioConversion::apply(FloatImage& image, bool premultiplied) const {
    // Curves must see the colour without its alpha: 0.2 at alpha 0.5 is converted as 0.4 and the
    // result halved again. Alpha comes through unchanged, so both loops pick the same pixels;
    // those with alpha 0 or less are converted as they are, which also avoids a division by zero.
    if (premultiplied)
        for (Pixel& p : image.pixels)
            if (p.a > 0.0f) p = Pixel{p.r / p.a, p.g / p.a, p.b / p.a, p.a};
    apply(image.pixels.data(), image.pixels.size());
    if (premultiplied)
        for (Pixel& p : image.pixels)
            if (p.a > 0.0f) p = Pixel{p.r * p.a, p.g * p.a, p.b * p.a, p.a};
}

void OcioConversion::apply(Pixel* pixels, std::size_t count) const {
    // An empty vector's data() may be null, so nothing is handed over for zero pixels.
    if (count == 0) return;
    // The pixels are presented as an image one row high with four channels, which relies on Pixel
    // being four floats in a row starting at r.
    OCIO::PackedImageDesc desc(&pixels->r, static_cast<long>(count), 1, 4);
    impl_->processor->apply(desc);
}

std::array<float, 3> OcioConversion::apply(std::array<float, 3> rgb) const {
    impl_->processor->applyRGB(rgb.data());
    return rgb;
}

OcioConfig OcioConfig::load(std::string const& path, std::string const& origin) {
    std::string const where =
        "the OpenColorIO configuration " + inQuotes(path) + " (" + origin + ")";
    // The error_code overloads report failure by returning false instead of throwing, so a path
    // that cannot be queried ends as "no such file".
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw OcioError("cannot load " + where + ": no such file");
    if (std::filesystem::is_directory(path, ec))
        throw OcioError("cannot load " + where + ": it is a folder; name its config.ocio");
    auto impl = std::make_shared<Impl>();
    impl->path = path;
    try {
        impl->config = OCIO::Config::CreateFromFile(path.c_str());
        // Reading the file does not prove it consistent; validate makes OpenColorIO check it here,
        // before a conversion is asked for.
        impl->config->validate();
    } catch (OCIO::Exception const& e) {
        throw OcioError("cannot load " + where + ": " + e.what());
    }
    // The first name that matches wins. getColorSpace also accepts aliases and roles, so the
    // colourspace's own name is what gets stored for later transforms and messages.
    for (char const* name : rec2020Names)
        if (OCIO::ConstColorSpaceRcPtr const cs = impl->config->getColorSpace(name)) {
            impl->rec2020 = cs->getName();
            impl->route = "its colourspace " + inQuotes(impl->rec2020);
            break;
        }
    if (impl->rec2020.empty()) {
        OCIO::ConstColorSpaceRcPtr const aces =
            impl->config->hasRole("aces_interchange")
                ? impl->config->getColorSpace("aces_interchange")
                : nullptr;
        if (!aces)
            throw OcioError("cannot use " + where +
                            ": it has neither a linear Rec.2020 colourspace (lin_rec2020) nor an "
                            "aces_interchange role, so its colourspaces cannot be converted to "
                            "the linear Rec.2020 the tool renders in");
        impl->interchange = aces->getName();
        impl->route = "its aces_interchange role " + inQuotes(impl->interchange) + " and a matrix";
    }
    return OcioConfig(std::move(impl));
}

std::string const& OcioConfig::path() const noexcept {
    return impl_->path;
}

std::optional<std::string> OcioConfig::find(std::string const& name) const {
    if (name.empty()) return std::nullopt;
    OCIO::ConstColorSpaceRcPtr const cs = impl_->config->getColorSpace(name.c_str());
    if (!cs) return std::nullopt;
    return std::string(cs->getName());
}

std::string OcioConfig::colourspaceList() const {
    std::vector<std::string> names;
    int const n = impl_->config->getNumColorSpaces();
    for (int i = 0; i < n; ++i)
        names.emplace_back(impl_->config->getColorSpaceNameByIndex(i));
    return joined(names);
}

bool OcioConfig::isData(std::string const& colourspace) const {
    OCIO::ConstColorSpaceRcPtr const cs = impl_->config->getColorSpace(colourspace.c_str());
    return cs && cs->isData();
}

bool OcioConfig::isLinear(std::string const& colourspace) const {
    OcioConversion const convert = toRec2020(colourspace);
    std::array<float, 3> const base{0.05f, 0.1f, 0.2f};
    std::array<float, 3> const a = convert.apply(base);
    std::array<float, 3> const b = convert.apply({base[0] * 8.0f, base[1] * 8.0f, base[2] * 8.0f});
    // The tolerance is relative, with 1e-3 added so that a channel near 0 still has some room.
    // Written as a negated <=, the test also counts a NaN result as not linear.
    for (std::size_t c = 0; c < 3; ++c)
        if (!(std::fabs(b[c] - 8.0f * a[c]) <= 1e-4f * (std::fabs(b[c]) + 1e-3f))) return false;
    return true;
}

std::string OcioConfig::displayViewColourspace(std::string const& display,
                                               std::string const& view) const {
    // Names must match letter for letter. The display is settled before its views are listed, so
    // the error can say which of the two is wrong and what the choices are.
    OCIO::ConstConfigRcPtr const& config = impl_->config;
    std::vector<std::string> displays;
    std::string found;
    for (int i = 0; i < config->getNumDisplays(); ++i) {
        displays.emplace_back(config->getDisplay(i));
        if (displays.back() == display) found = displays.back();
    }
    if (found.empty())
        throw OcioError("unknown --display " + inQuotes(display) + ": the displays of " +
                        inQuotes(impl_->path) + " are " + joined(displays));
    std::vector<std::string> views;
    for (int i = 0; i < config->getNumViews(found.c_str()); ++i)
        views.emplace_back(config->getView(found.c_str(), i));
    bool known = false;
    for (std::string const& v : views)
        known = known || v == view;
    if (!known)
        throw OcioError("unknown --view " + inQuotes(view) + " of the display " +
                        inQuotes(display) + " in " + inQuotes(impl_->path) + ": its views are " +
                        joined(views));
    return config->getDisplayViewColorSpaceName(found.c_str(), view.c_str());
}

std::string const& OcioConfig::workingRoute() const noexcept {
    return impl_->route;
}

// Goes straight to the configuration's Rec.2020 colourspace if load found one; otherwise both legs
// go into one group, so that a single processor does the whole way.
OcioConversion OcioConfig::toRec2020(std::string const& colourspace) const {
    std::string const what = inQuotes(colourspace) + " to linear Rec.2020";
    if (!impl_->rec2020.empty())
        return conversion(*impl_, colourspaceTransform(colourspace, impl_->rec2020), what);
    OCIO::GroupTransformRcPtr const group = OCIO::GroupTransform::Create();
    group->appendTransform(colourspaceTransform(colourspace, impl_->interchange));
    appendAcesToRec2020(group, false);
    return conversion(*impl_, group, what);
}

// Mirrors toRec2020: the inverted ACES steps come first, as the pixels start in Rec.2020 and must
// reach the interchange colourspace before the configuration can take over.
OcioConversion OcioConfig::fromRec2020(std::string const& colourspace) const {
    std::string const what = "linear Rec.2020 to " + inQuotes(colourspace);
    if (!impl_->rec2020.empty())
        return conversion(*impl_, colourspaceTransform(impl_->rec2020, colourspace), what);
    OCIO::GroupTransformRcPtr const group = OCIO::GroupTransform::Create();
    appendAcesToRec2020(group, true);
    group->appendTransform(colourspaceTransform(impl_->interchange, colourspace));
    return conversion(*impl_, group, what);
}

OcioConversion OcioConfig::fromRec2020ToDisplay(std::string const& display,
                                                std::string const& view) const {
    // Called for its check alone: an unknown display or view throws here with the list of choices,
    // before OpenColorIO is asked.
    displayViewColourspace(display, view);
    OCIO::DisplayViewTransformRcPtr const shown = OCIO::DisplayViewTransform::Create();
    shown->setDisplay(display.c_str());
    shown->setView(view.c_str());
    std::string const what =
        "linear Rec.2020 through the display " + inQuotes(display) + " and view " + inQuotes(view);
    if (!impl_->rec2020.empty()) {
        shown->setSrc(impl_->rec2020.c_str());
        return conversion(*impl_, shown, what);
    }
    shown->setSrc(impl_->interchange.c_str());
    OCIO::GroupTransformRcPtr const group = OCIO::GroupTransform::Create();
    appendAcesToRec2020(group, true);
    group->appendTransform(shown);
    return conversion(*impl_, group, what);
}

SharedForeign OcioConfig::foreign(std::string const& colourspace) const {
    auto space = std::make_shared<ForeignColourspace>();
    space->description =
        inQuotes(colourspace) + " of the OpenColorIO configuration " + inQuotes(impl_->path);
    // Both directions are built now, so a colourspace OpenColorIO cannot convert fails here and
    // not when the first pixels arrive. The lambdas keep copies that share the processors, so they
    // stay valid after this configuration object is gone.
    OcioConversion const in = toRec2020(colourspace);
    OcioConversion const out = fromRec2020(colourspace);
    space->toRec2020 = [in](Pixel* pixels, std::size_t count) { in.apply(pixels, count); };
    space->fromRec2020 = [out](Pixel* pixels, std::size_t count) { out.apply(pixels, count); };
    bool const linear = isLinear(colourspace);
    space->holds = [linear](FileFormat, SampleType type) {
        // Scene-linear values need floats, so integer samples are refused for a linear
        // colourspace; another one may go into any sample type. The file format plays no part.
        return !linear || type == SampleType::half || type == SampleType::float32;
    };
    space->tag = taggedAs(colourspace);
    return space;
}

SharedForeign OcioConfig::foreignDisplayView(std::string const& display,
                                             std::string const& view) const {
    std::string const shown = displayViewColourspace(display, view);
    auto space = std::make_shared<ForeignColourspace>();
    space->description = inQuotes(shown) + " (the display " + inQuotes(display) + ", view " +
                         inQuotes(view) + ") of the OpenColorIO configuration " +
                         inQuotes(impl_->path);
    // A throwing function is set rather than leaving this one empty, so that converting into the
    // view ends in a message naming it.
    space->toRec2020 = [display, view](Pixel*, std::size_t) {
        throw OcioError("the view " + inQuotes(view) + " of the display " + inQuotes(display) +
                        " is an output only");
    };
    OcioConversion const out = fromRec2020ToDisplay(display, view);
    space->fromRec2020 = [out](Pixel* pixels, std::size_t count) { out.apply(pixels, count); };
    space->holds = [](FileFormat, SampleType) { return true; };
    space->tag = taggedAs(shown);
    return space;
}

} // namespace corvane::tool
