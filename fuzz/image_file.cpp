#include "fuzz/image_file.h"

#include <OpenImageIO/imageio.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "base/finite.h"
#include "fuzz/driver.h"
#include "fuzz/fuzz_input.h"
#include "tools/colour_plan.h"
#include "tools/colourspace.h"
#include "tools/foreign_colourspace.h"
#include "tools/frame_render.h"
#include "tools/image_io.h"
#include "tools/options.h"
#include "tools/session.h"

#ifndef CORVANE_FUZZ_BUNDLE_PATH
#error "CORVANE_FUZZ_BUNDLE_PATH names the instrumented bundle"
#endif

namespace corvane::fuzz {
namespace {

using tool::AlphaState;
using tool::FileFormat;
using tool::ImageFile;
using tool::ImageHeader;
using tool::SampleType;

constexpr char const* readExtensions[] = {".exr", ".tif", ".png", ".jpg", ".dpx", ".hdr"};
constexpr FileFormat writeFormats[] = {FileFormat::openexr, FileFormat::tiff, FileFormat::png,
                                       FileFormat::jpeg, FileFormat::dpx};
constexpr char const* writeExtensions[] = {".exr", ".tif", ".png", ".jpg", ".dpx"};

// Images up to these sizes (samples of all channels, pixels) are read in full, and rendered
// and written.
constexpr std::int64_t readSamples = 64 * 64 * 4;
constexpr std::int64_t renderPixels = 16 * 16;

// The control byte: bits 0-2 the input's extension (modulo 6), bits 3-5 the output format
// (modulo 5), bit 6 skips the render, bit 7 renders with the host's premultiplication override
// of unpremultiplied alpha.
struct Control {
    std::size_t input;
    std::size_t output;
    bool render;
    bool unpremultipliedHost;
};

Control controlOf(std::uint8_t byte) {
    return {static_cast<std::size_t>(byte & 7u) % 6, static_cast<std::size_t>((byte >> 3) & 7u) % 5,
            (byte & 64u) == 0, (byte & 128u) != 0};
}

// A private folder of this process on a memory file system, removed at exit.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
        path = (base / ("corvane-image-fuzz-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(path, ec);
        std::filesystem::create_directories(path, ec);
        check(!ec, "cannot create the scratch folder");
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::string const& scratchFolder() {
    static ScratchFolder const folder;
    return folder.path;
}

void store(std::string const& path, std::uint8_t const* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    out.close();
    check(static_cast<bool>(out), "cannot store the input file");
}

// The plug-in in the fuzz bundle, loaded once: a colour-managed host with the native
// configuration, as corvane-render's default.
tool::HostSituation managedHost() {
    tool::HostSituation situation;
    situation.style = "OfxImageEffectColourManagementFull";
    situation.config = tool::nativeConfig;
    return situation;
}

tool::Session& session() {
    static tool::Session shared(CORVANE_FUZZ_BUNDLE_PATH, managedHost());
    return shared;
}

void say(char const* format, char const* text) {
    if (describing) std::printf(format, text);
}

void checkHeader(ImageHeader const& header) {
    check(header.width >= 1 && header.width <= 32768 && header.height >= 1 &&
              header.height <= 32768,
          "a header passed with a side outside 1 to 32768");
    check(std::int64_t{header.width} * header.height <= tool::maxImagePixels,
          "a header passed with more pixels than the budget");
    check(header.channels >= 1 && header.channels <= 1024,
          "a header passed with a channel count outside 1 to 1024");
}

void checkChoice(tool::ColourspaceChoice const& choice) {
    check(choice.code >= 0 && choice.code <= 6, "a colourspace choice outside the seven codes");
    check(!choice.foreign || choice.code == 6,
          "a foreign colourspace not carried through linear Rec.2020");
    check(!choice.reason.empty() || choice.foreign != nullptr,
          "a colourspace choice without a reason");
}

bool integerType(SampleType type) {
    return type == SampleType::uint8 || type == SampleType::uint10 || type == SampleType::uint16;
}

void checkPixels(ImageFile const& file, ImageHeader const& header) {
    check(file.pixels.width() == header.width && file.pixels.height() == header.height,
          "the pixels read differ in size from the header");
    check(file.pixels.pixels.size() ==
              static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height),
          "the picture holds another number of pixels than its bounds");
    check(file.sampleType == header.sampleType, "the pixels read with another sample type");
    check(file.format == header.format, "the pixels read as another format than the header");
    check(!isEmpty(file.displayWindow), "an empty display window");
    check(isFinite(file.pixelAspect) && file.pixelAspect > 0.0f, "a pixel aspect not above 0");
    bool const integer = integerType(file.sampleType);
    for (Pixel const& p : file.pixels.pixels) {
        if (integer)
            for (float v : {p.r, p.g, p.b, p.a})
                check(v >= 0.0f && v <= 1.0f, "an integer sample read outside [0, 1]");
        if (file.alpha == AlphaState::opaque) check(p.a == 1.0f, "an opaque picture with alpha");
    }
}

// Plans the colourspaces as the tool does before rendering: in full for the output format of
// the run (the header's tags, chromaticities or ICC profile read), and the output's choice for
// every other format from the same input; returns the run's plan, or nothing when the tool
// refuses the file's colourspace.
std::optional<tool::JobColour> planColours(ImageHeader const& header, std::string const& path,
                                           std::size_t output) {
    tool::ColourRequest const request;
    FileFormat const format = writeFormats[output];
    tool::JobColour plan;
    try {
        plan = tool::planJobColour(header, path, format,
                                   tool::defaultSampleType(format, header.sampleType), request);
    } catch (tool::ColourspaceError const& e) {
        say("colourspace refused: %s\n", e.what());
        return std::nullopt;
    }
    checkChoice(plan.in);
    checkChoice(plan.out);
    if (describing)
        std::printf("reading as %s (%s)\n", tool::choiceName(plan.in).c_str(),
                    plan.in.reason.c_str());
    for (FileFormat other : writeFormats)
        checkChoice(tool::outputColourspace(
            other, tool::defaultSampleType(other, header.sampleType), plan.in, std::nullopt));
    return plan;
}

// Renders a small picture through the plug-in, converts it into the output's colourspace,
// writes it and reads it back.
void renderAndWrite(ImageFile const& source, tool::JobColour const& plan, Control control) {
    tool::HostSituation situation = managedHost();
    if (control.unpremultipliedHost) situation.premult = AlphaState::unpremultiplied;
    tool::Session& plugin = session();
    tool::FrameRenderer renderer(plugin, situation);
    renderer.setSourceColourspace(tool::nativeName(plan.in.code));
    plugin.prepareFrame(0.0);
    ImageFile output;
    try {
        output = renderer.render(source, 0.0);
    } catch (tool::PluginError const&) {
        throw;
    } catch (std::runtime_error const& e) {
        // The renderer's own refusals: a region of definition out of range (from a display
        // window far larger than the picture), a source empty at the render scale.
        say("render refused: %s\n", e.what());
        return;
    }
    plugin.takeMessages();
    check(tool::sameRect(output.displayWindow, source.displayWindow),
          "the render changed the display window");
    check(output.pixels.pixels.size() == static_cast<std::size_t>(output.pixels.width()) *
                                             static_cast<std::size_t>(output.pixels.height()),
          "the rendered picture holds another number of pixels than its bounds");

    FileFormat const format = writeFormats[control.output];
    tool::convertOutput(output, plan.in.code, plan.out, format);
    if (output.pixels.empty()) return;
    std::string const path = scratchFolder() + "/out" + writeExtensions[control.output];
    SampleType const written = tool::defaultSampleType(format, output.sampleType);
    tool::writeImage(path, output, written);
    say("wrote %s\n", path.c_str());
    ImageFile const back = tool::readImage(path);
    check(back.pixels.width() == output.pixels.width() &&
              back.pixels.height() == output.pixels.height(),
          "a written file reads back in another size");
    check(back.sampleType == written, "a written file reads back with another sample type");
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void runOnce(std::uint8_t const* data, std::size_t size) {
    if (size < 1) return;
    Control const control = controlOf(data[0]);
    std::string const path = scratchFolder() + "/in" + readExtensions[control.input];
    store(path, data + 1, size - 1);
    OIIO::geterror(); // each run starts without a message left by the one before

    ImageHeader header;
    try {
        header = tool::readHeader(path);
    } catch (tool::ImageIoError const& e) {
        say("header refused: %s\n", e.what());
        return;
    }
    checkHeader(header);
    if (describing)
        std::printf("header: %d x %d, %d channels, sample type %s\n", header.width, header.height,
                    header.channels, tool::sampleTypeName(header.sampleType));
    std::optional<tool::JobColour> const plan = planColours(header, path, control.output);

    if (std::int64_t{header.width} * header.height * header.channels > readSamples) return;
    ImageFile source;
    try {
        source = tool::readImage(path);
    } catch (tool::ImageIoError const& e) {
        say("pixels refused: %s\n", e.what());
        return;
    }
    checkPixels(source, header);
    if (!plan) return;
    if (plan->in.foreign) tool::convertToRec2020(source, *plan->in.foreign);
    if (!control.render || std::int64_t{header.width} * header.height > renderPixels) return;
    try {
        renderAndWrite(source, *plan, control);
    } catch (tool::PluginError const& e) {
        say("plug-in refused: %s\n", e.what());
    } catch (tool::ImageIoError const& e) {
        say("write refused: %s\n", e.what());
    }
}

} // namespace

void runImageFile(std::uint8_t const* data, std::size_t size) {
    try {
        runOnce(data, size);
    } catch (tool::UsageError const& e) {
        say("usage refused: %s\n", e.what());
    } catch (std::exception const& e) {
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
        fail("an exception the tool does not document escaped");
    } catch (...) {
        fail("a non-standard exception escaped");
    }
}

namespace {

// A small picture with a gradient in every channel and alpha below 1 on half of it.
ImageFile seedPicture(int width, int height, bool alpha, SampleType type, FileFormat format) {
    ImageFile file;
    Rect const area{0, 0, width, height};
    file.pixels = tool::FloatImage::filled(area, Pixel{0.0f, 0.0f, 0.0f, 1.0f});
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            float const a = alpha && x >= width / 2 ? 0.5f : 1.0f;
            float const u = static_cast<float>(x) / static_cast<float>(width);
            float const v = static_cast<float>(y) / static_cast<float>(height);
            file.pixels.at(x, y) = Pixel{u * a, v * a, (1.0f - u) * a, a};
        }
    file.displayWindow = area;
    file.alpha = alpha ? AlphaState::premultiplied : AlphaState::opaque;
    file.sampleType = type;
    file.format = format;
    return file;
}

std::vector<std::uint8_t> fileBytes(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The input for a file: its control byte (the file's own extension, rendered to `output`).
Seed seedFrom(std::string const& path, std::size_t extension, std::size_t output) {
    Seed seed{static_cast<std::uint8_t>(extension | (output << 3))};
    std::vector<std::uint8_t> const bytes = fileBytes(path);
    check(!bytes.empty(), "a seed file is empty");
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

// A Radiance HDR file, which the tool only reads, written through OpenImageIO.
void writeHdr(std::string const& path) {
    int constexpr w = 4;
    int constexpr h = 3;
    std::vector<float> rgb(static_cast<std::size_t>(w * h * 3));
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<float>(i) * 0.37f;
    auto out = OIIO::ImageOutput::create("hdr");
    check(out && out->open(path, OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::FLOAT)) &&
              out->write_image(OIIO::TypeDesc::FLOAT, rgb.data()) && out->close(),
          "cannot write the HDR seed");
}

} // namespace

std::vector<std::vector<std::uint8_t>> imageFileSeeds() {
    struct Case {
        std::size_t format; // index into writeFormats
        SampleType type;
        bool alpha;
        int colourspace; // the encoding the file is tagged in, -1: untagged
        int width;
        int height;
    };
    int constexpr rec1886 = 0, srgb = 1, linear = 2, intermediate = 3, cct = 4, cg = 5, rec2020 = 6;
    Case const cases[] = {
        {0, SampleType::half, true, linear, 8, 6},
        {0, SampleType::float32, false, cg, 5, 4},
        {0, SampleType::float32, true, rec2020, 3, 3},
        {0, SampleType::half, false, -1, 20, 2},
        {1, SampleType::uint8, false, srgb, 6, 4},
        {1, SampleType::uint16, true, linear, 4, 4},
        {1, SampleType::float32, false, cct, 7, 3},
        {1, SampleType::uint16, false, rec2020, 2, 9},
        {2, SampleType::uint8, true, srgb, 6, 5},
        {2, SampleType::uint16, false, rec1886, 5, 5},
        {2, SampleType::uint16, true, intermediate, 3, 2},
        {3, SampleType::uint8, false, srgb, 8, 8},
        {3, SampleType::uint8, false, cg, 9, 7},
        {4, SampleType::uint10, false, rec1886, 6, 4},
        {4, SampleType::uint16, true, cct, 4, 3},
        {4, SampleType::uint8, false, intermediate, 5, 2},
    };
    std::string const folder = scratchFolder() + "/seeds";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<Seed> seeds;
    std::size_t n = 0;
    for (Case const& c : cases) {
        FileFormat const format = writeFormats[c.format];
        ImageFile picture = seedPicture(c.width, c.height, c.alpha, c.type, format);
        if (c.colourspace >= 0) tool::convertColourspace(picture, linear, c.colourspace, format);
        std::string const path = folder + "/seed-" + std::to_string(n) + writeExtensions[c.format];
        tool::writeImage(path, picture, c.type);
        // The extension of its own format (the index is the same in both tables), rendered into
        // a format that changes from seed to seed.
        seeds.push_back(seedFrom(path, c.format, (c.format + n) % std::size(writeFormats)));
        ++n;
    }
    // An EXR with a data window inside its display window and chromaticities of no native
    // colourspace (Adobe RGB), read as a foreign colourspace.
    {
        ImageFile picture = seedPicture(6, 4, true, SampleType::half, FileFormat::openexr);
        picture.displayWindow = Rect{-2, -1, 8, 5};
        picture.metadata.setFloats("chromaticities",
                                   {0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f, 0.3127f, 0.329f});
        std::string const path = folder + "/window.exr";
        tool::writeImage(path, picture, SampleType::half);
        seeds.push_back(seedFrom(path, 0, 1));
    }
    std::string const hdr = folder + "/seed.hdr";
    writeHdr(hdr);
    seeds.push_back(seedFrom(hdr, 5, 0));
    std::filesystem::remove_all(folder, ec);
    return seeds;
}

} // namespace corvane::fuzz
