// Labelled sheets of image files (corvane-render --sheet): every file read in its own
// colourspace, brought to linear Rec.709, cut to a common rectangle if asked, and laid out with
// its label as a contact sheet, for pictures of renders side by side.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/contact_sheet.h"
#include "tools/image_io.h"

namespace corvane::tool {

struct SheetPicture {
    std::string path;  // an image file the tool reads
    std::string label; // drawn beneath its thumbnail
};

// The picture of a file in linear Rec.709: its colourspace found as for a render input (tag,
// profile, chromaticities, else the format's convention; a foreign one through linear Rec.2020),
// then cut to `crop` (pixels, y upwards, as --window) when given. Throws ColourspaceError or
// ImageIoError from reading, and std::runtime_error naming the file when `crop` does not lie
// inside its data window.
FloatImage sheetPicture(std::string const& path, std::optional<Rect> const& crop);

// The sheet of `pictures` in order (see contactSheet), ready to be written: display-encoded
// sRGB values, alpha opaque, tagged sRGB, 8-bit PNG. Throws as sheetPicture and contactSheet.
ImageFile pictureSheet(std::vector<SheetPicture> const& pictures, SheetLayout const& layout,
                       std::optional<Rect> const& crop);

} // namespace corvane::tool
