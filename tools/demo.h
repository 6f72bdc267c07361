// The demo: the synthetic neon scene rendered with every palette, written with a labelled
// contact sheet.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/image_io.h"

namespace corvane::tool {

// Renders the demo source with palette `index` (0-based, in option order).
using RenderPalette = std::function<ImageFile(ImageFile const& source, int index)>;

// A file-name part for a label: lower-case ASCII letters and digits, every other run of
// characters one '-', none at either end ("Gas · Neon (Ne) orange-red" gives
// "gas-neon-ne-orange-red"). Pure.
std::string slug(std::string const& label);

// The demo source: `demoScene` at width x height as linear Rec.709 EXR data, alpha opaque.
ImageFile demoSource(int width, int height);

// Creates `folder` if needed and writes into it "source.exr", one "palette-NN-<slug>.exr" per
// label (NN the index from 00), and "contact-sheet.png" (8-bit sRGB): the source and every
// result, four to a row, each labelled ("Source", then the palette labels). Prints one line per
// written file to `log`. The sheet is deflated at zlib level `pngCompression`. Throws on the
// first failure (nothing is written for that palette, and no contact sheet).
void runDemo(std::string const& folder, int width, int height,
             std::vector<std::string> const& paletteLabels, RenderPalette const& render,
             std::ostream& log, int pngCompression = defaultPngCompression);

// The plug-in's icon from a render of `demoSource(960, 540)`: the square of 240 pixels around
// the neon ring, resized to 128 x 128 and display-encoded (sRGB), alpha 1 kept as a fourth
// channel so the file is RGBA. Throws std::invalid_argument for a render of another size.
ImageFile iconFromDemoRender(ImageFile const& rendered);

// Size of the scene the icon is cut from.
inline constexpr int iconSceneWidth = 960;
inline constexpr int iconSceneHeight = 540;

} // namespace corvane::tool
