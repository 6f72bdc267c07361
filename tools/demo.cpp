/*
 * Writes a synthetic scene, its rendering with each palette and a labelled contact sheet into a
 * folder, and cuts an icon out of such a rendering. runDemo makes the source once and hands it to
 * the caller's render function with the index of each label; the results stay in memory until the
 * end, as the sheet's tiles point into them. The scene is in linear light, while the sheet and the
 * icon hold display values and are tagged sRGB to match.
 */
#include "tools/demo.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "tools/contact_sheet.h"
#include "tools/demo_scene.h"
#include "tools/resample.h"

namespace corvane::tool {

// Other characters only set `dash`; the '-' itself is written when the next letter or digit
// arrives, so none can end the result. In "Neon (Ne)" the space and "(" set it, 'N' then writes
// "-n", and nothing follows the ")": "neon-ne".
std::string slug(std::string const& label) {
    std::string out;
    bool dash = false;
    for (char c : label) {
        unsigned char const u = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above, the parts of multi-byte UTF-8 characters, are ruled out before
        // isalnum, whose answer for them depends on the locale.
        if (u < 0x80 && std::isalnum(u)) {
            if (dash && !out.empty()) out += '-';
            out += static_cast<char>(std::tolower(u));
            dash = false;
        } else {
            dash = true;
        }
    }
    return out;
}

ImageFile demoSource(int width, int height) {
    ImageFile file;
    file.pixels = demoScene(width, height);
    file.displayWindow = file.pixels.bounds;
    file.alpha = AlphaState::opaque;
    file.sampleType = SampleType::float32;
    file.format = FileFormat::openexr;
    file.metadata.setString("ImageDescription", "Talvik Corvane demo scene, linear Rec.709");
    return file;
}

void runDemo(std::string const& folder, int width, int height,
             std::vector<std::string> const& paletteLabels, RenderPalette const& render,
             std::ostream& log, int pngCompression) {
    std::filesystem::create_directories(folder);
    std::filesystem::path const dir(folder);
    ImageFile const source = demoSource(width, height);
    std::string const sourcePath = (dir / "source.exr").string();
    writeImage(sourcePath, source);
    log << "wrote " << sourcePath << "\n";

    std::vector<ImageFile> results;
    results.reserve(paletteLabels.size());
    for (std::size_t i = 0; i < paletteLabels.size(); ++i) {
        results.push_back(render(source, static_cast<int>(i)));
        char number[32];
        std::snprintf(number, sizeof number, "%02zu", i);
        std::string const path =
            (dir / ("palette-" + std::string(number) + "-" + slug(paletteLabels[i]) + ".exr"))
                .string();
        writeImage(path, results.back());
        log << "wrote " << path << "\n";
    }

    // The tiles keep plain pointers into `source` and `results`, so `results` must be complete
    // here and must not grow before the sheet is made.
    std::vector<SheetTile> tiles{{&source.pixels, "Source"}};
    for (std::size_t i = 0; i < results.size(); ++i)
        tiles.push_back({&results[i].pixels, paletteLabels[i]});
    ImageFile sheet;
    sheet.pixels = contactSheet(tiles, SheetLayout{});
    sheet.displayWindow = sheet.pixels.bounds;
    sheet.format = FileFormat::png;
    sheet.metadata.setString("oiio:ColorSpace", "sRGB");
    sheet.metadata.setString("ImageDescription", "Talvik Corvane palettes on the demo scene");
    std::string const sheetPath = (dir / "contact-sheet.png").string();
    writeImage(sheetPath, sheet, SampleType::uint8, pngCompression);
    log << "wrote " << sheetPath << "\n";
}

ImageFile iconFromDemoRender(ImageFile const& rendered) {
    if (!sameRect(rendered.pixels.bounds, Rect{0, 0, iconSceneWidth, iconSceneHeight}))
        throw std::invalid_argument("the icon is cut from a 960 x 540 render of the demo scene");
    // The ring sits at (0.22, 0.56) of the frame.
    Rect const square{211 - 120, 302 - 120, 211 + 120, 302 + 120};
    // The square spans x 91 to 331 and y 182 to 422 of the render; the copy is moved to start at
    // (0, 0).
    FloatImage crop = FloatImage::filled(Rect{0, 0, 240, 240});
    for (std::int32_t y = 0; y < 240; ++y)
        for (std::int32_t x = 0; x < 240; ++x)
            crop.at(x, y) = rendered.pixels.at(square.x1 + x, square.y1 + y);
    ImageFile icon;
    // Resampling comes before the display encoding so that pixels are averaged in linear light;
    // 240 x 128 / 240 gives 128 a side.
    icon.pixels = resample(crop, 128.0 / 240.0, 128.0 / 240.0);
    for (Pixel& p : icon.pixels.pixels)
        p = Pixel{displayEncode(p.r), displayEncode(p.g), displayEncode(p.b), 1.0f};
    icon.displayWindow = icon.pixels.bounds;
    icon.alpha = AlphaState::unpremultiplied;
    icon.format = FileFormat::png;
    icon.sampleType = SampleType::uint8;
    icon.metadata.setString("oiio:ColorSpace", "sRGB");
    return icon;
}

} // namespace corvane::tool
