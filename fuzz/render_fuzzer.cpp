// Fuzzes renderCPU on small images with hostile layouts, rectangles, geometry, parameters and
// pixel bits. Every image is an exactly sized heap block, so AddressSanitizer sees any access
// beyond it; writes inside the block but outside the clipped window are caught by comparison.
//
// Checks: the call returns or throws a std::exception or Cancelled (the latter only when the
// abort callback was armed); a throw leaves the output memory untouched; a return happens only
// for valid four-component images, writes nothing outside the clipped window (row padding
// included) and gives every window pixel a finite value wherever the source sample there is
// finite; identity parameter sets copy the source bit for bit, and the glow path clears window
// pixels outside the frame. With bit 8 of `threads` set the render is repeated on one thread
// and must give the same bits.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/image.h"
#include "engine/cancelled.h"
#include "engine/parallel.h"
#include "engine/render.h"
#include "fuzz/driver.h"
#include "fuzz/fuzz_input.h"
#include "look/params.h"

namespace corvane::fuzz {
namespace {

// How one image is laid out: see `layoutFrom`.
struct ImageWords {
    std::uint32_t originX;
    std::uint32_t originY;
    std::uint32_t originMode; // below 192: small offsets; otherwise raw origin
    std::uint32_t width;      // % 52 - 3: -3 to 48
    std::uint32_t height;
    std::uint32_t components; // 0: one, 1: three, 2: zero, otherwise four
    std::uint32_t pad;        // row padding; see `padBytes`
    std::uint32_t flags;      // bit 0: rows top-down (negative stride); 0xff: null data
};

struct RenderWords {
    ParamWords params;
    ImageWords source;
    ImageWords output;        // origin relative to the source's in small-offset mode
    std::uint32_t frame[4];   // edge offsets from the source bounds, or raw
    std::uint32_t frameMode;  // below 128: the source bounds; below 224: offsets; else raw
    std::uint32_t window[4];  // edge offsets from the output bounds, or raw
    std::uint32_t windowMode; // below 96: the output bounds; below 224: offsets; else raw
    std::uint32_t scale[3];   // render scale x, y and pixel aspect
    std::uint32_t scaleMode[3];
    std::uint32_t threads;    // % 4: the hardware thread count of the row passes; bit 8: repeat
    std::uint32_t abortMode;  // below 224: never aborts; otherwise aborts after some polls
    std::uint32_t abortAfter; // % 64 polls answered false before the first true
};

// An image view over its own exactly sized block, and whether `validate` must accept it.
struct Layout {
    Image image;
    bool valid = false;
    std::unique_ptr<float[]> block;
    std::size_t floats = 0;
};

std::int64_t padBytes(std::uint32_t pad) {
    std::uint32_t const p = pad & 0xffu;
    if (p < 224) return 4 * static_cast<std::int64_t>(p % 8);
    if (p < 248) return static_cast<std::int64_t>(p - 224); // unaligned unless a multiple of 4
    return -4 * static_cast<std::int64_t>(p - 247);         // shorter than a row
}

std::int32_t componentsFrom(std::uint32_t c) {
    switch (c & 0xffu) {
    case 0:
        return 1;
    case 1:
        return 3;
    case 2:
        return 0;
    default:
        return 4;
    }
}

std::int32_t smallOffset(std::uint32_t bits) {
    return static_cast<std::int32_t>(static_cast<std::int8_t>(bits & 0xffu));
}

// Keeps an origin far enough from both ends of the int32 range that x1 + width fits.
std::int32_t originFrom(std::int64_t v) {
    constexpr std::int64_t margin = 64;
    return clampToInt32(
        std::clamp<std::int64_t>(v, std::int64_t{std::numeric_limits<std::int32_t>::min()} + margin,
                                 std::int64_t{std::numeric_limits<std::int32_t>::max()} - margin));
}

Layout layoutFrom(ImageWords const& w, std::int32_t baseX, std::int32_t baseY) {
    Layout layout;
    Image& image = layout.image;
    bool const small = (w.originMode & 0xffu) < 192;
    std::int32_t const x1 = originFrom(small ? std::int64_t{baseX} + smallOffset(w.originX)
                                             : std::int64_t{static_cast<std::int32_t>(w.originX)});
    std::int32_t const y1 = originFrom(small ? std::int64_t{baseY} + smallOffset(w.originY)
                                             : std::int64_t{static_cast<std::int32_t>(w.originY)});
    std::int32_t const width = static_cast<std::int32_t>(w.width % 52) - 3;
    std::int32_t const height = static_cast<std::int32_t>(w.height % 52) - 3;
    image.bounds = Rect{x1, y1, x1 + width, y1 + height};
    image.components = componentsFrom(w.components);

    std::int64_t const rowSize = std::int64_t{std::max(width, 0)} * image.components * 4;
    std::int64_t const stride = rowSize + padBytes(w.pad);
    image.rowBytes = (w.flags & 1u) != 0 ? -stride : stride;
    std::int64_t const magnitude = image.rowBytes < 0 ? -image.rowBytes : image.rowBytes;
    bool const null = (w.flags & 0xffu) == 0xffu;

    layout.valid = !null && width >= 1 && height >= 1 &&
                   (image.components == 1 || image.components == 4) && magnitude >= rowSize &&
                   magnitude % 4 == 0;
    std::size_t offset = 0;
    if (layout.valid) {
        auto const bytes = static_cast<std::size_t>((height - 1) * magnitude + rowSize);
        layout.floats = bytes / sizeof(float);
        if (image.rowBytes < 0)
            offset = static_cast<std::size_t>((height - 1) * magnitude) / sizeof(float);
    } else {
        layout.floats = 16; // never read: validation refuses the image first
    }
    layout.block.reset(new float[layout.floats]);
    image.data = null ? nullptr : layout.block.get() + offset;
    return layout;
}

Rect rectNear(Rect const& base, std::uint32_t const bits[4], std::uint32_t mode,
              std::uint32_t sameBelow, std::uint32_t span) {
    std::uint32_t const m = mode & 0xffu;
    if (m < sameBelow) return base;
    if (m >= 224)
        return Rect{static_cast<std::int32_t>(bits[0]), static_cast<std::int32_t>(bits[1]),
                    static_cast<std::int32_t>(bits[2]), static_cast<std::int32_t>(bits[3])};
    auto const moved = [&](std::int32_t edge, std::uint32_t b) {
        std::int64_t const delta = static_cast<std::int64_t>(b % (2 * span + 1)) - span;
        return clampToInt32(std::int64_t{edge} + delta);
    };
    return Rect{moved(base.x1, bits[0]), moved(base.y1, bits[1]), moved(base.x2, bits[2]),
                moved(base.y2, bits[3])};
}

float scaleFrom(std::uint32_t bits, std::uint32_t mode) {
    if (!nice(mode)) return floatBits(bits);
    return static_cast<float>(bits % 1025u) / 256.0f; // 0 (refused) to 4
}

bool samePixelBits(Pixel const& a, Pixel const& b) {
    return std::memcmp(&a, &b, sizeof(Pixel)) == 0;
}

Rect clip(Rect const& a, Rect const& b) {
    return Rect{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
                std::min(a.y2, b.y2)};
}

bool inside(Rect const& inner, Rect const& outer) {
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 &&
           inner.y2 <= outer.y2;
}

// A recognisable NaN: any window pixel left unwritten keeps it and fails the finiteness check.
constexpr std::uint32_t sentinelBits = 0x7fa5a5a5u;

void runOne(std::uint8_t const* data, std::size_t size) {
    std::size_t used = 0;
    RenderWords const w = readRecord<RenderWords>(data, size, used);
    std::uint8_t const* tail = data + used;
    std::size_t const tailSize = size - used;

    Params const params = paramsFrom(w.params);
    Layout source = layoutFrom(w.source, 0, 0);
    Layout output = layoutFrom(w.output, source.image.bounds.x1, source.image.bounds.y1);

    for (std::size_t i = 0; i < source.floats; ++i)
        source.block[i] = cyclicFloat(tail, tailSize, i);
    for (std::size_t i = 0; i < output.floats; ++i)
        output.block[i] = floatBits(sentinelBits);
    std::vector<float> const before(output.block.get(), output.block.get() + output.floats);

    Geometry geometry;
    geometry.frame = rectNear(source.image.bounds, w.frame, w.frameMode, 128, 4);
    geometry.renderScaleX = scaleFrom(w.scale[0], w.scaleMode[0]);
    geometry.renderScaleY = scaleFrom(w.scale[1], w.scaleMode[1]);
    geometry.pixelAspect = scaleFrom(w.scale[2], w.scaleMode[2]);
    Rect const window = rectNear(output.image.bounds, w.window, w.windowMode, 96, 8);

    describeParams(params);
    for (auto const& [name, layout] :
         {std::pair{"source", &source}, std::pair{"output", &output}}) {
        if (!describing) break;
        std::printf("%s: bounds {%d, %d, %d, %d} rowBytes %lld components %d %s%s\n", name,
                    layout->image.bounds.x1, layout->image.bounds.y1, layout->image.bounds.x2,
                    layout->image.bounds.y2, static_cast<long long>(layout->image.rowBytes),
                    layout->image.components, layout->image.data ? "" : "null data ",
                    layout->valid ? "valid" : "invalid");
    }
    describeRect("frame", geometry.frame);
    describeFloat("renderScaleX", geometry.renderScaleX);
    describeFloat("renderScaleY", geometry.renderScaleY);
    describeFloat("pixelAspect", geometry.pixelAspect);
    describeRect("window", window);
    describeInt("tail floats", static_cast<std::int64_t>(tailSize / sizeof(float)));
    for (std::size_t i = 0; describing && i < tailSize / sizeof(float) && i < 64; ++i)
        std::printf("  tail[%zu] = %.9g\n", i, static_cast<double>(cyclicFloat(tail, tailSize, i)));

    bool const armed = (w.abortMode & 0xffu) >= 224;
    std::uint32_t polls = 0;
    std::uint32_t const allowed = w.abortAfter % 64;
    std::function<bool()> abort;
    if (armed)
        abort = [&polls, allowed] { return polls++ >= allowed; };
    else if ((w.abortMode & 1u) != 0)
        abort = [] { return false; };
    PassThreads const threads{w.threads % 4, {}};
    describeInt("hardware threads", threads.hardwareConcurrency);
    describeInt("abort after polls", armed ? static_cast<std::int64_t>(allowed) : -1);

    bool const outputSame =
        std::memcmp(before.data(), output.block.get(), output.floats * sizeof(float)) == 0;
    check(outputSame, "set-up changed the output");

    bool returned = false;
    try {
        renderCPU(source.image, output.image, window, geometry, params, abort, threads);
        returned = true;
    } catch (Cancelled const&) {
        check(armed, "Cancelled without an abort");
        if (describing) std::printf("Cancelled\n");
    } catch (std::exception const& e) {
        if (describing) std::printf("threw: %s\n", e.what());
    } catch (...) {
        fail("an exception that is neither a std::exception nor Cancelled");
    }

    if (!returned) {
        check(std::memcmp(before.data(), output.block.get(), output.floats * sizeof(float)) == 0,
              "a render that threw changed the output");
        return;
    }

    check(source.valid && output.valid, "returned for an image that validate must refuse");
    check(source.image.components == 4 && output.image.components == 4,
          "returned for an image without four components");

    Params const safe = sanitize(params);
    bool const identity = isIdentity(safe);
    Rect const clipped = clip(window, output.image.bounds);
    if (!identity && !isEmpty(clipped))
        check(!isEmpty(geometry.frame) && inside(geometry.frame, source.image.bounds),
              "glow path returned for a frame outside the source");

    // Window pixels are checked and copied into the expectation; everything else must be as
    // before, row padding included.
    std::vector<float> expected = before;
    for (std::int32_t y = clipped.y1; y < clipped.y2; ++y) {
        for (std::int32_t x = clipped.x1; x < clipped.x2; ++x) {
            Pixel const* out = reinterpret_cast<Pixel const*>(pixelAddress(output.image, x, y));
            Pixel const src = sample(source.image, x, y);
            if (describing &&
                !(identity ? samePixelBits(*out, src) : !finitePixel(src) || finitePixel(*out))) {
                std::printf("at (%d, %d):\n", x, y);
                describePixel("  source", src);
                describePixel("  output", *out);
            }
            if (identity)
                check(samePixelBits(*out, src), "identity render is not an exact copy");
            else if (!contains(geometry.frame, x, y))
                check(samePixelBits(*out, Pixel{}), "glow render outside the frame is not zero");
            else if (finitePixel(src))
                check(finitePixel(*out), "non-finite output for a finite source pixel");
            auto const index =
                static_cast<std::size_t>(reinterpret_cast<float const*>(out) - output.block.get());
            std::memcpy(&expected[index], out, sizeof(Pixel));
        }
    }
    check(std::memcmp(expected.data(), output.block.get(), output.floats * sizeof(float)) == 0,
          "wrote outside the clipped window");

    if ((w.threads & 0x100u) == 0 || armed) return;
    std::vector<float> const first(output.block.get(), output.block.get() + output.floats);
    std::copy(before.begin(), before.end(), output.block.get());
    renderCPU(source.image, output.image, window, geometry, params, abort, PassThreads{1, {}});
    check(std::memcmp(first.data(), output.block.get(), output.floats * sizeof(float)) == 0,
          "the render depends on the number of threads");
}

// A frame of `w` x `h` with a few bright spots on a dim background, in the tail's cyclic form.
std::vector<float> scene(std::size_t w, std::size_t h) {
    std::vector<float> v;
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            bool const spot = (x % 7 == 3 && y % 5 == 2);
            float const level = spot ? 40.0f : 0.05f + 0.01f * static_cast<float>(x % 4);
            v.insert(v.end(), {level, spot ? level * 0.3f : level, level * 0.8f, 1.0f});
        }
    }
    return v;
}

Seed seedOf(RenderWords const& w, std::vector<float> const& pixels) {
    Seed seed;
    append(seed, w);
    appendFloats(seed, pixels);
    return seed;
}

RenderWords basic(std::uint32_t extent) {
    RenderWords w{};
    w.params = wordsFrom(Params{});
    for (ImageWords* image : {&w.source, &w.output}) {
        image->width = extent + 3;
        image->height = extent + 3;
        image->components = 4;
    }
    for (std::uint32_t& scale : w.scale)
        scale = 256; // render scales and pixel aspect 1
    w.threads = 1;
    return w;
}

std::vector<Seed> makeSeeds() {
    std::vector<Seed> seeds;
    seeds.push_back(seedOf(basic(16), scene(16, 16)));

    RenderWords window = basic(24);
    window.windowMode = 100; // a window smaller than the output
    window.window[0] = 8 + 3;
    window.window[1] = 8 + 2;
    window.window[2] = 8 - 5;
    window.window[3] = 8 - 1;
    Params bars;
    bars.bars = 1;
    bars.view = 3;
    bars.premultiplied = 1;
    window.params = wordsFrom(bars);
    window.source.pad = 2;   // 8 bytes of padding per row
    window.output.flags = 1; // top-down output rows
    seeds.push_back(seedOf(window, scene(24, 24)));

    RenderWords compare = basic(33);
    Params p;
    p.view = 1;
    p.space = 4;
    p.palette = 9;
    p.boundary = 1;
    p.emitters = 1;
    p.size = 4.0f;
    compare.params = wordsFrom(p);
    compare.scale[0] = 128; // render scale 0.5
    compare.scale[1] = 128;
    compare.scale[2] = 512;  // pixel aspect 2
    compare.threads = 0x102; // two threads, then repeated on one
    seeds.push_back(seedOf(compare, scene(33, 33)));

    RenderWords copy = basic(12);
    Params none;
    none.mix = 0.0f;
    copy.params = wordsFrom(none);
    copy.frameMode = 130; // a frame beyond the source: the copy path does not need it
    copy.frame[2] = 8;
    seeds.push_back(seedOf(copy, {0.25f, 0.5f, 0.75f, 1.0f, 2.0f, -1.0f}));

    return seeds;
}

} // namespace
} // namespace corvane::fuzz

CORVANE_FUZZER(corvane::fuzz::runOne, corvane::fuzz::makeSeeds)
