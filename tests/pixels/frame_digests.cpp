// corvane_frame_digests: renders a fixed set of frames and prints one line per frame, its name
// and a 64-bit FNV-1a digest of every byte of the output image. Built for Linux and for Windows;
// the same-pixels test runs both, at each SIMD level (CORVANE_SIMD), and compares the lines.
//
//   corvane_frame_digests BUNDLE [FOLDER]
//
// With FOLDER, each frame's output image is also written there as NAME.raw, its bytes as they
// are in memory, to find where two builds differ.
// The frames go through BUNDLE with the project's host: every view, every input encoding,
// premultiplied input, odd sizes, windows and row layouts, palettes and the look's controls. A
// few more call the engine directly with one and with eight participants, which the bundle
// takes from the machine's processor count.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/image.h"
#include "base/simd_level.h"
#include "engine/parallel.h"
#include "engine/render.h"
#include "host/bundle.h"
#include "host/colour_management.h"
#include "host/effect.h"
#include "host/host.h"
#include "host/image.h"
#include "host/param_set.h"
#include "host/plugin.h"
#include "host/render_args.h"
#include "look/params.h"

namespace {

using namespace corvane;

char const* dumps = nullptr;

// Prints the frame's line, and writes its bytes into `dumps` when that is set.
void report(std::string const& name, int status, std::vector<std::byte> const& bytes);

std::uint64_t digest(std::vector<std::byte> const& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::byte b : bytes) {
        h ^= static_cast<std::uint64_t>(b);
        h *= 1099511628211ull;
    }
    return h;
}

// A fixed scene over `bounds`: a pseudo-random field of colours of every hue from deep shadow to
// several stops over white, negative and zero values among them, a bright tube, hot spots and
// alpha that varies across the frame.
void paint(host::ClipImage& image) {
    OfxRectI const& b = image.layout().bounds;
    std::uint32_t state = 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            float* p = image.pixel(x, y);
            float const scale = next() < 0.1f ? 12.0f : 1.2f;
            for (int c = 0; c < 3; ++c)
                p[c] = (next() - 0.04f) * scale;
            p[3] = 0.25f + 0.75f * static_cast<float>((x - b.x1) % 7) / 6.0f;
            int const u = x - b.x1;
            int const v = y - b.y1;
            if (v % 11 == 5 && u > 3 && u < (b.x2 - b.x1) - 3) {
                p[0] = 6.0f;
                p[1] = 1.5f;
                p[2] = 0.3f;
            }
            if (u % 17 == 9 && v % 13 == 6) p[0] = p[1] = p[2] = 40.0f;
        }
}

struct Frame {
    std::string name;
    // Parameters set on the instance by name: choices and booleans, then doubles.
    std::vector<std::pair<char const*, int>> ints;
    std::vector<std::pair<char const*, double>> doubles;
    OfxRectI source{0, 0, 48, 32};
    OfxRectI output{0, 0, 48, 32};
    OfxRectI window{0, 0, 48, 32};
    char const* premultiplication = "OfxImageAlphaUnPremultiplied";
    bool topDown = false;
    int padding = 0;
};

std::vector<Frame> frames() {
    std::vector<Frame> list;
    for (int view = 0; view < 5; ++view)
        list.push_back({"view" + std::to_string(view), {{"view", view}}, {}});
    for (int space = 0; space < 8; ++space)
        list.push_back({"space" + std::to_string(space), {{"space", space}}, {}});
    list.push_back({"premultiplied",
                    {},
                    {},
                    {0, 0, 48, 32},
                    {0, 0, 48, 32},
                    {0, 0, 48, 32},
                    "OfxImageAlphaPremultiplied"});
    list.push_back({"premultiplied-added-light",
                    {{"view", 3}},
                    {},
                    {0, 0, 48, 32},
                    {0, 0, 48, 32},
                    {0, 0, 48, 32},
                    "OfxImageAlphaPremultiplied"});
    for (int palette : {1, 4, 7, 10, 14})
        list.push_back({"palette" + std::to_string(palette), {{"palette", palette}}, {}});
    for (int emitters : {0, 1})
        list.push_back({"emitters" + std::to_string(emitters), {{"emitters", emitters}}, {}});
    list.push_back({"black-outside", {{"boundary", 1}, {"bars", 1}}, {}});
    list.push_back({"controls",
                    {{"details", 1}},
                    {{"strength", 2.7},
                     {"atmosphere", 0.9},
                     {"size", 2.3},
                     {"threshold", 0.6},
                     {"cores", 0.85},
                     {"grade", 0.2},
                     {"mix", 0.65},
                     {"shoulder", 0.35},
                     {"shadows", 0.75},
                     {"lightTint", 0.1},
                     {"skinProtect", 0.9}}});
    list.push_back({"compare-split", {{"view", 1}}, {{"split", 0.37}}});
    list.push_back({"small-size", {}, {{"size", 0.05}, {"atmosphere", 0.0}}});
    list.push_back({"odd-size", {}, {}, {0, 0, 37, 23}, {0, 0, 37, 23}, {0, 0, 37, 23}});
    list.push_back({"odd-window",
                    {{"view", 2}},
                    {},
                    {-3, -2, 53, 41},
                    {1, 2, 47, 39},
                    {5, 3, 29, 38},
                    "OfxImageAlphaUnPremultiplied",
                    true,
                    12});
    list.push_back({"one-column", {}, {}, {0, 0, 1, 29}, {0, 0, 1, 29}, {0, 0, 1, 29}});
    list.push_back({"wide", {{"palette", 3}}, {}, {0, 0, 301, 7}, {0, 0, 301, 7}, {0, 0, 301, 7}});
    return list;
}

void set(host::Effect& effect, Frame const& frame) {
    for (auto const& [name, value] : frame.ints)
        effect.params().at(name).ints = {value};
    for (auto const& [name, value] : frame.doubles)
        effect.params().at(name).doubles = {value};
}

int renderThroughBundle(char const* path) {
    host::Bundle bundle(path);
    for (Frame const& frame : frames()) {
        host::Host host;
        host::Plugin plugin(host, *bundle.plugin(0));
        plugin.setHost();
        OfxStatus status = plugin.load();
        if (status == kOfxStatOK) status = plugin.describe();
        if (status == kOfxStatOK) status = plugin.describeInContext("OfxImageEffectContextFilter");
        if (status != kOfxStatOK) return std::fprintf(stderr, "%s: no plug-in\n", path), 1;
        host::Effect& effect = plugin.createInstance("OfxImageEffectContextFilter", status);
        if (status != kOfxStatOK) return std::fprintf(stderr, "no instance\n"), 1;
        host::useColourManagement(effect, nullptr, nullptr);
        host::Clip& sourceClip = *effect.clip("Source");
        host::tagColourspace(sourceClip, nullptr);
        OfxRectI const& s = frame.source;
        sourceClip.regionOfDefinition =
            OfxRectD{static_cast<double>(s.x1), static_cast<double>(s.y1),
                     static_cast<double>(s.x2), static_cast<double>(s.y2)};
        host::ImageLayout in;
        in.bounds = frame.source;
        in.premultiplication = frame.premultiplication;
        in.topDown = frame.topDown;
        auto source = std::make_shared<host::ClipImage>(host, in);
        paint(*source);
        sourceClip.image = source;
        host::ImageLayout out;
        out.bounds = frame.output;
        out.topDown = frame.topDown;
        out.padding = frame.padding;
        auto output = std::make_shared<host::ClipImage>(host, out);
        effect.clip("Output")->image = output;
        set(effect, frame);
        host::RenderArguments arguments;
        arguments.window = frame.window;
        OfxStatus const rendered = host::render(plugin, effect, arguments);
        report(frame.name, rendered, output->memory());
        plugin.destroyInstance(effect);
        plugin.unload();
    }
    return 0;
}

// The engine itself on a frame large enough for every participant to take rows.
void renderWithParticipants() {
    host::Host host;
    host::ImageLayout layout;
    layout.bounds = OfxRectI{0, 0, 173, 131};
    host::ClipImage source(host, layout);
    paint(source);
    Rect const bounds{0, 0, 173, 131};
    Image const in{source.data(), bounds, source.rowBytes(), 4};
    Params looks[2];
    looks[1].view = 3;
    looks[1].size = 1.7f;
    looks[1].palette = 9;
    for (unsigned participants : {1u, 8u})
        for (int look = 0; look < 2; ++look) {
            host::ClipImage output(host, layout);
            Image const out{output.data(), bounds, output.rowBytes(), 4};
            renderCPU(in, out, bounds, Geometry{bounds, 1.0f, 1.0f, 1.0f}, looks[look], {},
                      PassThreads{participants, {}});
            report("engine-look" + std::to_string(look) + "-participants" +
                       std::to_string(participants),
                   0, output.memory());
        }
}

void report(std::string const& name, int status, std::vector<std::byte> const& bytes) {
    std::printf("%s %d %016llx\n", name.c_str(), status,
                static_cast<unsigned long long>(digest(bytes)));
    if (!dumps) return;
    std::string const path = std::string(dumps) + "/" + name + ".raw";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: corvane_frame_digests BUNDLE [FOLDER]\n");
        return 2;
    }
    if (argc == 3) dumps = argv[2];
    try {
        std::printf("level %s\n", simdLevelName(processSimdLevel()));
        if (int const failed = renderThroughBundle(argv[1])) return failed;
        renderWithParticipants();
    } catch (std::exception const& e) {
        std::fprintf(stderr, "corvane_frame_digests: %s\n", e.what());
        return 1;
    }
    return 0;
}
