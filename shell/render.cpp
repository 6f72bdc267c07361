#include "shell/render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "base/finite.h"
#include "base/image.h"
#include "engine/render.h"
#include "look/params.h"
#include "shell/colour_management.h"
#include "shell/instance.h"
#include "shell/lease.h"
#include "shell/properties.h"
#include "shell/read_params.h"
#include "shell/status_error.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

// Where the host images live and where processing runs.
enum class RenderPath { cpu };

const char* pathText(RenderPath path) {
    switch (path) {
    case RenderPath::cpu:
        return "CPU host images, CPU processing";
    }
    return "";
}

// Logs the first completed render of the process, whichever instance and thread it is.
void reportPath(RenderPath path) {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
        std::fprintf(stderr, "Talvik Corvane: first completed render through %s\n", pathText(path));
}

bool aborting(OfxImageEffectHandle handle) {
    return effect->abort(handle) != 0;
}

void clearMessage(OfxImageEffectHandle handle) {
    if (messages && messages->clearPersistentMessage) messages->clearPersistentMessage(handle);
}

constexpr double coordinateLimit = 1000000.0;
constexpr double smallestPositive = 0x1p-150; // half the least float above zero

Rect readWindow(OfxPropertySetHandle inArgs) {
    int w[4] = {0, 0, 0, 0};
    check(prop->propGetIntN(inArgs, "OfxImageEffectPropRenderWindow", 4, w));
    const Rect window{w[0], w[1], w[2], w[3]};
    if (window.x1 > window.x2 || window.y1 > window.y2) throw StatusError(kOfxStatErrValue);
    return window;
}

Rect clipTo(Rect const& window, Rect const& bounds) {
    return Rect{std::max(window.x1, bounds.x1), std::max(window.y1, bounds.y1),
                std::min(window.x2, bounds.x2), std::min(window.y2, bounds.y2)};
}

// Transparent black over `window` clipped to the output's bounds.
void fillBlack(Image const& output, Rect const& window) {
    const Rect area = clipTo(window, output.bounds);
    for (std::int32_t y = area.y1; y < area.y2; ++y)
        for (std::int32_t x = area.x1; x < area.x2; ++x) {
            float* p = pixelAddress(output, x, y);
            p[0] = p[1] = p[2] = p[3] = 0.0f;
        }
}

// 1 when the Source image, or failing that its clip, says its colour is premultiplied.
std::int32_t premultiplied(OfxImageClipHandle clip, OfxPropertySetHandle image) {
    OfxPropertySetHandle clipProperties = nullptr;
    check(effect->clipGetPropertySet(clip, &clipProperties));
    const std::string fromClip =
        getStr(clipProperties, "OfxImageEffectPropPreMultiplication", "OfxImageOpaque");
    const std::string state =
        getStr(image, "OfxImageEffectPropPreMultiplication", fromClip.c_str());
    return state == "OfxImageAlphaPremultiplied" ? 1 : 0;
}

// `value` rounded to the nearest float, spelled out at the top of the range: a magnitude below
// the midpoint between the largest float and 2^128 rounds to the largest float, one at or
// above it (the tie rounds to even, 2^128) to an infinity of its sign.
float narrow(double value) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr float largest = std::numeric_limits<float>::max();
    constexpr double roundsToInfinity = 0x1.ffffffp127;
    const double magnitude = std::fabs(value);
    if (magnitude >= roundsToInfinity) return std::signbit(value) ? -infinity : infinity;
    if (magnitude > static_cast<double>(largest)) return std::signbit(value) ? -largest : largest;
    return static_cast<float>(value);
}

// The render scale from inArgs and the pixel aspect of the Source image, each finite and
// positive as a float.
Geometry readScale(OfxPropertySetHandle inArgs, OfxPropertySetHandle image) {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double aspect = 1.0;
    prop->propGetDouble(inArgs, "OfxImageEffectPropRenderScale", 0, &scaleX);
    prop->propGetDouble(inArgs, "OfxImageEffectPropRenderScale", 1, &scaleY);
    prop->propGetDouble(image, "OfxImagePropPixelAspectRatio", 0, &aspect);
    Geometry geometry;
    geometry.renderScaleX = narrow(scaleX);
    geometry.renderScaleY = narrow(scaleY);
    geometry.pixelAspect = narrow(aspect);
    if (!isFinite(geometry.renderScaleX) || !isFinite(geometry.renderScaleY) ||
        !isFinite(geometry.pixelAspect))
        throw StatusError(kOfxStatErrValue);
    if (!(scaleX > smallestPositive) || !(scaleY > smallestPositive) ||
        !(aspect > smallestPositive))
        throw StatusError(kOfxStatErrValue);
    return geometry;
}

// A canonical edge in render pixels, snapped to the integer it lies within a rounding error
// of, else rounded outwards (down for a low edge, up for a high one).
std::int32_t snapEdge(double v, bool low) {
    const double nearest = std::round(v);
    const double tolerance = std::min(std::max(std::fabs(v), 1.0) * 0x1p-21, 0.001);
    const double snapped =
        std::fabs(v - nearest) <= tolerance ? nearest : (low ? std::floor(v) : std::ceil(v));
    if (!isFinite(snapped) || std::fabs(snapped) > coordinateLimit)
        throw StatusError(kOfxStatErrValue);
    return static_cast<std::int32_t>(snapped);
}

// The Source clip's region of definition at `time`, converted to render pixels.
Rect clipFrame(OfxImageClipHandle clip, OfxTime time, Geometry const& geometry) {
    OfxRectD rod{0.0, 0.0, 0.0, 0.0};
    check(effect->clipGetRegionOfDefinition(clip, time, &rod));
    if (!isFinite(rod.x1) || !isFinite(rod.y1) || !isFinite(rod.x2) || !isFinite(rod.y2))
        throw StatusError(kOfxStatErrValue);
    const double sx = static_cast<double>(geometry.renderScaleX);
    const double sy = static_cast<double>(geometry.renderScaleY);
    const double aspect = static_cast<double>(geometry.pixelAspect);
    Rect frame;
    frame.x1 = snapEdge(rod.x1 * sx / aspect, true);
    frame.y1 = snapEdge(rod.y1 * sy, true);
    frame.x2 = snapEdge(rod.x2 * sx / aspect, false);
    frame.y2 = snapEdge(rod.y2 * sy, false);
    return frame;
}

// "Auto" made concrete: identities take the engine's copy path, which ignores the encoding.
std::int32_t resolveSpace(Instance& inst, Params const& params) {
    if (isIdentity(params)) return 0;
    const EncodingState state = timelineEncodingState(inst);
    if (state.code < 0) throw std::runtime_error("Auto from host: " + state.text);
    return state.code;
}

std::int32_t readProcessing(Instance const& inst, OfxTime time) {
    int processing = 0;
    check(parameter->paramGetValueAtTime(inst.at("processing"), time, &processing));
    if (static_cast<unsigned>(processing) > 2u) throw StatusError(kOfxStatErrValue);
    return processing;
}

constexpr std::int32_t processingMetal = 2;

} // namespace

OfxStatus render(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle) {
    if (aborting(handle)) return kOfxStatOK;
    Instance& inst = instance(handle);
    OfxTime time = 0.0;
    prop->propGetDouble(inArgs, "OfxPropTime", 0, &time);
    if (!isFinite(time)) throw StatusError(kOfxStatErrValue);
    Params params = readParams(inst, time);

    // Declared in this order so that the Output image goes back before the Source image.
    const Lease source(inst.sourceClip, time);
    const Lease output(inst.outputClip, time);
    if (!output.handle) throw StatusError(kOfxStatFailed);

    int metal = 0;
    prop->propGetInt(inArgs, "OfxImageEffectPropMetalEnabled", 0, &metal);
    const Rect window = readWindow(inArgs);

    if (!source.handle) {
        if (metal != 0) throw StatusError(kOfxStatFailed);
        fillBlack(output.image, window);
        clearMessage(handle);
        return kOfxStatOK;
    }

    if (params.space == 7) params.space = resolveSpace(inst, params);
    params.premultiplied = premultiplied(inst.sourceClip, source.handle);
    Geometry geometry = readScale(inArgs, source.handle);
    geometry.frame = source.hasRegionOfDefinition ? source.regionOfDefinition
                                                  : clipFrame(inst.sourceClip, time, geometry);

    if (aborting(handle)) return kOfxStatOK;
    const std::int32_t processing = readProcessing(inst, time);
    if (isEmpty(clipTo(window, output.image.bounds))) return kOfxStatOK;
    if (metal != 0) throw StatusError(kOfxStatErrUnsupported);
    if (processing == processingMetal) throw std::runtime_error("Metal processing requires macOS");

    renderCPU(source.image, output.image, window, geometry, params,
              [handle] { return aborting(handle); });
    reportPath(RenderPath::cpu);
    clearMessage(handle);
    return kOfxStatOK;
}

} // namespace corvane::shell
