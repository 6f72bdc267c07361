/*
 * Turns image files into one labelled contact sheet. Each entry goes through sheetPicture, which
 * converts and crops it, and the results are gathered in one vector before contactSheet lays them
 * out. An exception from any picture ends the whole sheet.
 */
#include "tools/picture_sheet.h"

#include <stdexcept>

#include "tools/colourspace.h"

namespace corvane::tool {

namespace {

// These codes must match the numbering that inputColourspace returns and convertColourspace takes.
constexpr int linearRec709 = 2;
constexpr int linearRec2020 = 6;

std::string rectText(Rect const& r) {
    return std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) + "," +
           std::to_string(r.y2);
}

} // namespace

FloatImage sheetPicture(std::string const& path, std::optional<Rect> const& crop) {
    ColourspaceChoice const choice = inputColourspace(readHeader(path), path);
    ImageFile image = readImage(path);
    int from = choice.code;
    // A foreign space is converted to linear Rec.2020 first, so the next step must start from that
    // code, not from choice.code.
    if (choice.foreign) {
        convertToRec2020(image, *choice.foreign);
        from = linearRec2020;
    }
    convertColourspace(image, from, linearRec709, FileFormat::openexr);
    if (!crop) return std::move(image.pixels);

    Rect const& bounds = image.pixels.bounds;
    // The upper edges are exclusive, so a crop equal to the bounds passes: x2 = 1920 on a
    // 1920-wide picture starting at 0 takes columns up to 1919.
    if (crop->x1 < bounds.x1 || crop->y1 < bounds.y1 || crop->x2 > bounds.x2 ||
        crop->y2 > bounds.y2)
        throw std::runtime_error("--crop " + rectText(*crop) + " does not lie inside " + path +
                                 " (" + rectText(bounds) + ")");
    FloatImage cut = FloatImage::filled(*crop);
    for (std::int32_t y = crop->y1; y < crop->y2; ++y)
        for (std::int32_t x = crop->x1; x < crop->x2; ++x)
            cut.at(x, y) = image.pixels.at(x, y);
    return cut;
}

ImageFile pictureSheet(std::vector<SheetPicture> const& pictures, SheetLayout const& layout,
                       std::optional<Rect> const& crop) {
    std::vector<FloatImage> images;
    images.reserve(pictures.size());
    for (SheetPicture const& picture : pictures)
        images.push_back(sheetPicture(picture.path, crop));
    // Tiles point into images, so they are made only once that vector has stopped growing.
    std::vector<SheetTile> tiles;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        tiles.push_back({&images[i], pictures[i].label});

    ImageFile sheet;
    sheet.pixels = contactSheet(tiles, layout);
    sheet.displayWindow = sheet.pixels.bounds;
    sheet.format = FileFormat::png;
    sheet.sampleType = SampleType::uint8;
    sheet.metadata.setString("oiio:ColorSpace", "sRGB");
    return sheet;
}

} // namespace corvane::tool
