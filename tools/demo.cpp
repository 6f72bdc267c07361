#include "tools/demo.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "tools/contact_sheet.h"
#include "tools/demo_scene.h"

namespace corvane::tool {

std::string slug(std::string const& label) {
    std::string out;
    bool dash = false;
    for (char c : label) {
        unsigned char const u = static_cast<unsigned char>(c);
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
             std::ostream& log) {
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
    writeImage(sheetPath, sheet, SampleType::uint8);
    log << "wrote " << sheetPath << "\n";
}

} // namespace corvane::tool
