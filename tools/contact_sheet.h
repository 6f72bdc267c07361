// The labelled contact sheet: thumbnails of several pictures in a grid, each with its label
// beneath, ready to be written as an 8-bit display image.
#pragma once

#include <string>
#include <vector>

#include "tools/float_image.h"

namespace corvane::tool {

// The display encoding of one linear Rec.709 value: clamped to 0..1 (NaN gives 0), then the
// sRGB curve (12.92 v below 0.0031308, 1.055 v^(1/2.4) - 0.055 above). Pure.
float displayEncode(float linear) noexcept;

struct SheetTile {
    FloatImage const* image = nullptr; // linear Rec.709; must not be empty
    std::string label;                 // UTF-8, drawn with the built-in font
};

struct SheetLayout {
    int columns = 4;
    int tileWidth = 400; // thumbnail width in pixels; the height follows each image's shape
    int gap = 12;        // space between and around the tiles
    int labelScale = 2;  // font pixel size of the labels
};

// The sheet: tiles left to right, top to bottom, `columns` per row; each thumbnail is its
// image resampled to `tileWidth` wide (area average) and display-encoded, the label is centred
// beneath it in light grey on the dark background, drawn at `labelScale` or the largest smaller
// scale at which it fits the tile (labels too wide even at scale 1 are cut at the tile's edge).
// Every row is as tall as its tallest thumbnail plus the label band. The result holds display
// values (0..1) with alpha 1, bounds starting at (0, 0). Throws std::invalid_argument for no tiles,
// an empty image or a layout value below 1.
FloatImage contactSheet(std::vector<SheetTile> const& tiles, SheetLayout const& layout);

// Height in pixels of the label band under each thumbnail for a label scale. Pure.
int labelBandHeight(int labelScale) noexcept;

} // namespace corvane::tool
