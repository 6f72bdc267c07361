/*
 * Plays the host for one frame. The source picture is scaled if needed and lent to the Source
 * clip, then the plug-in is asked in turn for clip preferences, identity, region of definition and
 * regions of interest, and at last renders into the returned picture. Each answer set is filled
 * with a default before its action runs, so an answer the plug-in leaves alone still reads as
 * something usable. Rectangles cross between pixels of the render scale and canonical coordinates
 * on the way out and back. The clips belong to the session's instance and outlive the frame, so
 * their images are detached at the end.
 */
#include "tools/frame_render.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <variant>

#include "host/colour_management.h"
#include "host/image.h"
#include "host/render_args.h"
#include "tools/resample.h"

namespace corvane::tool {

namespace {

// Inverse of alphaStateOf below; the two lists of names must stay in step. The return after the
// switch only serves a value outside the enumeration.
char const* premultiplicationName(AlphaState alpha) {
    switch (alpha) {
    case AlphaState::opaque:
        return "OfxImageOpaque";
    case AlphaState::premultiplied:
        return "OfxImageAlphaPremultiplied";
    case AlphaState::unpremultiplied:
        return "OfxImageAlphaUnPremultiplied";
    }
    return "OfxImageOpaque";
}

// The comparison is exact, so a missing or unknown name yields `fallback`, which render() sets to
// the source's own alpha state.
AlphaState alphaStateOf(std::string const& premultiplication, AlphaState fallback) {
    if (premultiplication == "OfxImageOpaque") return AlphaState::opaque;
    if (premultiplication == "OfxImageAlphaPremultiplied") return AlphaState::premultiplied;
    if (premultiplication == "OfxImageAlphaUnPremultiplied") return AlphaState::unpremultiplied;
    return fallback;
}

// Returns the whole list, but only from a property stored as doubles; an integer property counts
// as absent. Callers must check the size before indexing.
std::vector<double> doublesOf(host::PropertySet const& set, char const* name) {
    auto const* value = set.find(name);
    if (!value) return {};
    if (auto const* d = std::get_if<std::vector<double>>(value)) return *d;
    return {};
}

std::string stringOf(host::PropertySet const& set, char const* name) {
    auto const* value = set.find(name);
    if (!value) return {};
    auto const* s = std::get_if<std::vector<std::string>>(value);
    return s && !s->empty() ? s->front() : std::string();
}

OfxRectI rectI(Rect const& r) {
    return OfxRectI{r.x1, r.y1, r.x2, r.y2};
}

// A picture edge in canonical coordinates (full-resolution pixels, x widened by the aspect).
double canonicalX(std::int32_t x, double scale, double aspect) {
    // Inverse of the x mapping in pixelRect: at scale 0.5 and aspect 2, pixel edge 960 becomes 960
    // / 0.5 * 2 = 3840.
    return x / scale * aspect;
}
double canonicalY(std::int32_t y, double scale) {
    return y / scale;
}

// A canonical rectangle back in pixels of the render scale, snapped like the plug-in does.
Rect pixelRect(OfxRectD const& r, double sx, double sy, double aspect) {
    // Low edges round down and high edges round up, so the pixels cover the whole region. A value
    // within a small tolerance of an integer is taken as that integer first, or the noise of
    // scaling there and back would add a row or column: 1920.0003 has a tolerance of about 0.0009
    // and gives 1920, where ceil alone would give 1921.
    auto edge = [](double v, bool low) {
        double const rounded = std::round(v);
        // The tolerance grows with the size of the value, as floating-point error does, and
        // reaches its cap of 0.001 at about 2097.
        double const t = std::min(std::max(std::fabs(v), 1.0) * 0x1p-21, 0.001);
        double const snapped = std::fabs(v - rounded) <= t ? rounded
                               : low                       ? std::floor(v)
                                                           : std::ceil(v);
        // Tested before the cast, because converting a NaN, an infinity or a value beyond the
        // 32-bit range to an integer is undefined.
        if (!std::isfinite(snapped) || std::fabs(snapped) > 1.0e6)
            throw std::runtime_error("the plug-in's region of definition is out of range");
        return static_cast<std::int32_t>(snapped);
    };
    return Rect{edge(r.x1 * sx / aspect, true), edge(r.y1 * sy, true),
                edge(r.x2 * sx / aspect, false), edge(r.y2 * sy, false)};
}

// Detaches the clips' images when the frame ends, however it ends.
struct ClipImages {
    host::Clip& source;
    host::Clip& output;
    ~ClipImages() {
        source.image.reset();
        output.image.reset();
    }
};

} // namespace

// The session is kept by reference but the situation is copied, so setSourceColourspace changes
// this renderer's copy and not the caller's.
FrameRenderer::FrameRenderer(Session& session, HostSituation const& situation)
    : session_(session), situation_(situation) {}

ImageFile FrameRenderer::render(ImageFile const& input, double time) {
    host::Host& host = session_.host();
    host::Effect& instance = session_.instance();
    host::Clip* sourceClip = instance.clip("Source");
    host::Clip* outputClip = instance.clip("Output");
    if (!sourceClip || !outputClip)
        throw std::runtime_error("the plug-in did not define the Source and Output clips");
    double const sx = situation_.renderScaleX;
    double const sy = situation_.renderScaleY;
    // Values given in the host situation win over what the file says about itself.
    double const aspect = situation_.pixelAspect.value_or(input.pixelAspect);
    AlphaState const alpha = situation_.premult.value_or(input.alpha);

    // The source as a proxy host delivers it; at full scale the file's own pixels, uncopied.
    bool const fullScale = sx == 1.0 && sy == 1.0;
    // Both arms of the choice below are const lvalues, so `picture` refers to one of them without
    // a copy. `resampled` stays empty at full scale and must live as long as the clip image that
    // points into it.
    FloatImage const resampled = fullScale ? FloatImage() : resample(input.pixels, sx, sy);
    FloatImage const& picture = fullScale ? input.pixels : resampled;
    // Must come before the first use of pixels.front(), which needs at least one pixel.
    if (picture.empty()) throw std::runtime_error("the source is empty at this render scale");
    Rect const bounds = picture.bounds;

    host::PropertySet& clipProps = sourceClip->properties();
    clipProps.declare("OfxImageEffectPropPreMultiplication", premultiplicationName(alpha));
    clipProps.declare("OfxImagePropPixelAspectRatio", aspect);
    clipProps.declare("OfxImageEffectPropPixelDepth", "OfxBitDepthFloat");
    clipProps.declare("OfxImageEffectPropComponents", "OfxImageComponentRGBA");
    clipProps.declare("OfxImageClipPropUnmappedPixelDepth", "OfxBitDepthFloat");
    clipProps.declare("OfxImageClipPropUnmappedComponents", "OfxImageComponentRGBA");
    clipProps.declare("OfxImageClipPropFieldOrder", "OfxFieldNone");
    clipProps.declare("OfxImageClipPropConnected", 1);
    host::tagColourspace(*sourceClip,
                         situation_.colourspace.empty() ? nullptr : situation_.colourspace.c_str());
    // The clip's region is canonical, whereas the image layout below holds pixels of the render
    // scale.
    sourceClip->regionOfDefinition =
        OfxRectD{canonicalX(bounds.x1, sx, aspect), canonicalY(bounds.y1, sy),
                 canonicalX(bounds.x2, sx, aspect), canonicalY(bounds.y2, sy)};

    host::ImageLayout sourceLayout;
    sourceLayout.bounds = rectI(bounds);
    sourceLayout.premultiplication = premultiplicationName(alpha);
    sourceLayout.pixelAspect = aspect;
    sourceLayout.regionOfDefinition = rectI(bounds);
    // Created before either image is attached, so a throw at any later step still detaches them.
    // It is declared after `resampled` and hence destroyed before it, which takes the source image
    // off the clip while its pixels still exist.
    ClipImages attached{*sourceClip, *outputClip};
    // The plug-in only reads the Source image, so the picture is lent as it is.
    sourceClip->image = std::make_shared<host::ClipImage>(
        host, sourceLayout, const_cast<float*>(&picture.pixels.front().r));
    sourceClip->image->properties().declare("OfxImageEffectPropRenderScale",
                                            host::PropertySet::Value{std::vector<double>{sx, sy}});

    // Time and scale are common to the identity and both region queries; the render action gets
    // them through RenderArguments instead.
    auto scaleArgs = [&](host::PropertySet& args) {
        args.declare("OfxPropTime", time);
        args.declare("OfxImageEffectPropRenderScale",
                     host::PropertySet::Value{std::vector<double>{sx, sy}});
    };

    // Clip preferences: the output keeps the premultiplication the plug-in asks for.
    host::PropertySet& prefsOut = host.makePropertySet();
    // The source's alpha state is the default answer, and it is also the fallback when the plug-in
    // answers with a name that alphaStateOf does not know.
    prefsOut.declare("OfxImageEffectPropPreMultiplication", premultiplicationName(alpha));
    prefsOut.declare("OfxImageClipPropComponents_Output", "OfxImageComponentRGBA");
    prefsOut.declare("OfxImageEffectFrameVarying", 0);
    session_.run("OfxImageEffectActionGetClipPreferences", nullptr, &prefsOut);
    AlphaState const outputAlpha =
        alphaStateOf(stringOf(prefsOut, "OfxImageEffectPropPreMultiplication"), alpha);

    ImageFile result;
    // These fields are set before the identity query because both ways out of the function return
    // `result`.
    result.displayWindow = scaleRect(input.displayWindow, sx, sy);
    result.pixelAspect = static_cast<float>(aspect);
    result.metadata = input.metadata;
    result.sampleType = input.sampleType;
    result.format = input.format;

    // Identity: the host passes the source through.
    host::PropertySet& identityIn = host.makePropertySet();
    scaleArgs(identityIn);
    identityIn.declare("OfxImageEffectPropFieldToRender", "OfxImageFieldNone");
    identityIn.declare(
        "OfxImageEffectPropRenderWindow",
        host::PropertySet::Value{std::vector<int>{bounds.x1, bounds.y1, bounds.x2, bounds.y2}});
    host::PropertySet& identityOut = host.makePropertySet();
    identityOut.declare("OfxPropName", "");
    identityOut.declare("OfxPropTime", time);
    // Identity needs both an OK status and the Source clip by name; any other answer goes on to a
    // normal render. The picture is copied at the render scale, and it keeps the source's alpha
    // state rather than the one from the clip preferences, since its pixels are unchanged.
    if (session_.run("OfxImageEffectActionIsIdentity", &identityIn, &identityOut) == kOfxStatOK &&
        stringOf(identityOut, "OfxPropName") == "Source") {
        result.pixels = picture;
        result.alpha = alpha;
        return result;
    }

    // The output's extent.
    host::PropertySet& rodIn = host.makePropertySet();
    scaleArgs(rodIn);
    host::PropertySet& rodOut = host.makePropertySet();
    OfxRectD const sourceRod = sourceClip->regionOfDefinition;
    // By default the output covers the same region as the source.
    rodOut.declare("OfxImageEffectPropRegionOfDefinition",
                   host::PropertySet::Value{std::vector<double>{sourceRod.x1, sourceRod.y1,
                                                                sourceRod.x2, sourceRod.y2}});
    session_.run("OfxImageEffectActionGetRegionOfDefinition", &rodIn, &rodOut);
    std::vector<double> const rod = doublesOf(rodOut, "OfxImageEffectPropRegionOfDefinition");
    // Guards the four index accesses on the next line, as doublesOf gives an empty list for a
    // property of another type.
    if (rod.size() != 4) throw std::runtime_error("the plug-in answered no region of definition");
    Rect const outputBounds = pixelRect(OfxRectD{rod[0], rod[1], rod[2], rod[3]}, sx, sy, aspect);
    if (isEmpty(outputBounds))
        throw std::runtime_error("the plug-in's region of definition is empty");

    Rect window = outputBounds;
    if (situation_.window) {
        // A window that sticks out is trimmed: 50..150 on an output of 0..100 becomes 50..100.
        // Only a window wholly outside is an error.
        window = intersect(*situation_.window, outputBounds);
        if (isEmpty(window))
            throw std::runtime_error(
                "the render window lies outside the picture (" + std::to_string(outputBounds.x1) +
                "," + std::to_string(outputBounds.y1) + " to " + std::to_string(outputBounds.x2) +
                "," + std::to_string(outputBounds.y2) + ")");
    }

    // Regions of interest, asked as a host does before fetching; the whole source is lent
    // whatever the answer, so a smaller answer changes nothing here.
    host::PropertySet& roiIn = host.makePropertySet();
    scaleArgs(roiIn);
    roiIn.declare("OfxImageEffectPropRegionOfInterest",
                  host::PropertySet::Value{std::vector<double>{
                      canonicalX(window.x1, sx, aspect), canonicalY(window.y1, sy),
                      canonicalX(window.x2, sx, aspect), canonicalY(window.y2, sy)}});
    host::PropertySet& roiOut = host.makePropertySet();
    roiOut.declare("OfxImageClipPropRoI_Source",
                   host::PropertySet::Value{std::vector<double>{sourceRod.x1, sourceRod.y1,
                                                                sourceRod.x2, sourceRod.y2}});
    session_.run("OfxImageEffectActionGetRegionsOfInterest", &roiIn, &roiOut);

    // The output is rendered straight into the picture that is returned and saved.
    host::ImageLayout outputLayout;
    outputLayout.bounds = rectI(outputBounds);
    outputLayout.premultiplication = premultiplicationName(outputAlpha);
    outputLayout.pixelAspect = aspect;
    // The buffer spans the full output extent even when only a window is rendered, which leaves
    // the rest at the fill value. The clip image holds a pointer into this vector, so it must not
    // be resized until rendering is over.
    result.pixels = FloatImage::filled(outputBounds);
    outputClip->image =
        std::make_shared<host::ClipImage>(host, outputLayout, &result.pixels.pixels.front().r);
    outputClip->image->properties().declare("OfxImageEffectPropRenderScale",
                                            host::PropertySet::Value{std::vector<double>{sx, sy}});
    // The clip gets the plug-in's own canonical answer, not the edges snapped to pixels.
    outputClip->regionOfDefinition = OfxRectD{rod[0], rod[1], rod[2], rod[3]};

    // The window in one piece, or tile by tile from its bottom-left corner.
    std::int32_t const tileW = situation_.tileWidth > 0
                                   ? situation_.tileWidth
                                   : static_cast<std::int32_t>(corvane::width(window));
    std::int32_t const tileH = situation_.tileHeight > 0
                                   ? situation_.tileHeight
                                   : static_cast<std::int32_t>(corvane::height(window));
    // The last tile of a row or column is cut at the window's edge: width 100 with tiles of 40
    // gives 0..40, 40..80 and 80..100. The counters have 64 bits so that adding a very large tile
    // size cannot overflow.
    for (std::int64_t y = window.y1; y < window.y2; y += tileH) {
        for (std::int64_t x = window.x1; x < window.x2; x += tileW) {
            host::RenderArguments args;
            args.time = time;
            args.window = OfxRectI{static_cast<int>(x), static_cast<int>(y),
                                   static_cast<int>(std::min<std::int64_t>(x + tileW, window.x2)),
                                   static_cast<int>(std::min<std::int64_t>(y + tileH, window.y2))};
            args.scaleX = sx;
            args.scaleY = sy;
            OfxStatus const status = host::render(session_.plugin(), instance, args);
            // The first failing tile ends the frame; the partly filled picture is dropped and the
            // status travels on in the exception.
            if (status != kOfxStatOK) {
                std::string text = "the render failed with " + statusName(status);
                if (std::string const message = session_.persistentMessage(); !message.empty())
                    text += ": " + message;
                throw PluginError(text, status);
            }
        }
    }

    result.alpha = outputAlpha;
    return result;
}

} // namespace corvane::tool
