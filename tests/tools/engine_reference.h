// What the tools tests hold corvane-render's files to: the demo scene as a file, and the
// engine's own render of a picture, called directly.
#pragma once

#include "engine/render.h"
#include "look/params.h"
#include "tools/demo_scene.h"
#include "tools/image_io.h"

namespace corvane::tool::testing {

// The demo scene at w x h as an opaque linear Rec.709 file whose display window is its data.
inline ImageFile demoSceneFile(int w, int h) {
    ImageFile file;
    file.pixels = demoScene(w, h);
    file.displayWindow = file.pixels.bounds;
    file.alpha = AlphaState::opaque;
    return file;
}

// The engine's own render of `source` over its whole frame.
inline FloatImage engineRender(FloatImage source, Params params, double scale = 1.0,
                               float aspect = 1.0f) {
    FloatImage out = FloatImage::filled(source.bounds);
    Geometry geometry;
    geometry.frame = source.bounds;
    geometry.renderScaleX = static_cast<float>(scale);
    geometry.renderScaleY = static_cast<float>(scale);
    geometry.pixelAspect = aspect;
    renderCPU(source.view(), out.view(), source.bounds, geometry, sanitize(params),
              [] { return false; });
    return out;
}

} // namespace corvane::tool::testing
