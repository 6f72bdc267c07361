/*
 * Decodes fuzz bytes into render parameters, a small frame, memory layouts and pixels, runs
 * renderCPU once and compares the output with the input. The head of the bytes fills SmallWords
 * and the remaining tail supplies raw pixel floats. The output is filled with a sentinel and both
 * blocks are copied before the render, so later comparisons can detect writes. Checks go from
 * whole blocks to single pixels, and each pixel test relies on the earlier ones having removed
 * their cases.
 */
#include "fuzz/render_small.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "base/finite.h"
#include "base/image.h"
#include "engine/cancelled.h"
#include "engine/parallel.h"
#include "engine/picture.h"
#include "engine/render.h"
#include "fuzz/driver.h"
#include "fuzz/fuzz_input.h"
#include "look/params.h"

namespace corvane::fuzz {
namespace {

// The fixed head of an input. renderSmallSeeds appends the same words in this order, so a field
// moved here must move there too.
struct SmallWords {
    ParamWords params;
    std::uint32_t size;     // bits 0-2: width - 1, bits 3-5: height - 1, bit 6: source smaller
    std::uint32_t layout;   // bit 0: source top-down, bit 1: output top-down, bits 2-3: padding
    std::uint32_t window;   // four signed 4-bit edge offsets from the frame
    std::uint32_t premixed; // bit 0: every pixel from the tail, else a scene with tail pixels
};

// One image over its own exactly sized block.
struct Block {
    Image image;
    std::unique_ptr<float[]> floats;
    std::size_t count = 0;

    Block(Rect bounds, bool topDown, std::int64_t padding) {
        std::int64_t const width = bounds.x2 - bounds.x1;
        std::int64_t const height = bounds.y2 - bounds.y1;
        std::int64_t const stride = width * 16 + padding;
        // The last row carries no padding, so the block ends with its final pixel. Width 2, height
        // 3 and padding 4 give a stride of 36 bytes and (2 * 36 + 32) / 4 = 26 floats.
        count = static_cast<std::size_t>(((height - 1) * stride + width * 16) / 4);
        floats.reset(new float[count]);
        // The image's data points at row y1 in either layout. Top-down storage puts that row last,
        // at float 18 in the example above, and the negative stride walks back towards the start.
        std::size_t const first = topDown ? static_cast<std::size_t>((height - 1) * stride / 4) : 0;
        image = Image{floats.get() + first, bounds, topDown ? -stride : stride, 4};
    }
    float* at(std::int32_t x, std::int32_t y) const {
        auto* base = reinterpret_cast<unsigned char*>(image.data);
        return reinterpret_cast<float*>(base + (y - image.bounds.y1) * image.rowBytes +
                                        (x - image.bounds.x1) * 16);
    }
};

// A NaN pattern, which equals nothing by value, so tests for untouched output compare bytes.
constexpr std::uint32_t sentinelBits = 0x7fa5a5a5u;

// Compares four channels as bytes: identical NaNs match, while 0.0 and -0.0 differ.
bool sameBits(float const* a, float const* b) {
    return std::memcmp(a, b, 16) == 0;
}

bool finiteAll(float const* p) {
    return isFinite(p[0]) && isFinite(p[1]) && isFinite(p[2]) && isFinite(p[3]);
}

} // namespace

void runRenderSmall(std::uint8_t const* data, std::size_t size) {
    std::size_t used = 0;
    SmallWords const w = readRecord<SmallWords>(data, size, used);
    std::uint8_t const* tail = data + used;
    std::size_t const tailSize = size - used;
    Params const params = paramsFrom(w.params);

    std::int32_t const width = static_cast<std::int32_t>(w.size & 7u) + 1;
    std::int32_t const height = static_cast<std::int32_t>((w.size >> 3) & 7u) + 1;
    Rect const frame{-1, 2, -1 + width, 2 + height};
    // A frame one pixel wide keeps its full source, since dropping its only column would leave no
    // pixels.
    bool const smaller = (w.size & 64u) != 0 && width > 1;
    Rect const sourceBounds{frame.x1 + (smaller ? 1 : 0), frame.y1, frame.x2, frame.y2};
    std::int64_t const padding = 4 * static_cast<std::int64_t>((w.layout >> 2) & 3u);
    Block source(sourceBounds, (w.layout & 1u) != 0, padding);
    Rect const outputBounds{frame.x1 - 1, frame.y1 - 1, frame.x2 + 1, frame.y2 + 1};
    Block output(outputBounds, (w.layout & 2u) != 0, padding);

    // A nibble of 0 to 15 becomes -8 to 7, and the division by 3 truncates towards zero, giving -2
    // to 2 pixels. Nibble 8 keeps the frame's edge, 5 moves it by -1 and 11 by +1. The window can
    // therefore pass the output's one-pixel margin, or come out empty or inverted on a small
    // frame.
    auto const edge = [&](int shift) {
        return static_cast<std::int32_t>((w.window >> shift) & 15u) - 8;
    };
    Rect const window{frame.x1 + edge(0) / 3, frame.y1 + edge(4) / 3, frame.x2 + edge(8) / 3,
                      frame.y2 + edge(12) / 3};

    // Advances for generated channels too, so a channel's tail index depends only on its place in
    // the source.
    std::size_t n = 0;
    for (std::int32_t y = sourceBounds.y1; y < sourceBounds.y2; ++y)
        for (std::int32_t x = sourceBounds.x1; x < sourceBounds.x2; ++x) {
            float* p = source.at(x, y);
            bool const fromTail = (w.premixed & 1u) != 0 || (x + y) % 3 == 0;
            // A tail under 4 bytes cannot hold a float, so the opaque ramp is used instead:
            // channel 0 at x = -1 is 0.1 - 0.05 = 0.05.
            for (int c = 0; c < 4; ++c, ++n)
                p[c] = fromTail && tailSize >= 4
                           ? cyclicFloat(tail, tailSize, n)
                           : (c == 3 ? 1.0f : 0.1f + 0.05f * static_cast<float>(x + c));
        }
    // Row padding is filled as well, so the comparison after a throw covers the whole block.
    std::fill_n(output.floats.get(), output.count, floatBits(sentinelBits));
    std::vector<float> const before(output.floats.get(), output.floats.get() + output.count);
    std::vector<float> const sourceBefore(source.floats.get(), source.floats.get() + source.count);

    describeParams(params);
    describeRect("frame", frame);
    describeRect("source bounds", sourceBounds);
    describeRect("window", window);

    Geometry const geometry{frame, 1.0f, 1.0f, 1.0f};
    bool returned = false;
    try {
        renderCPU(source.image, output.image, window, geometry, params, {}, PassThreads{1, {}});
        returned = true;
    } catch (std::exception const& e) {
        if (describing) std::printf("threw: %s\n", e.what());
    } catch (...) {
        fail("an exception that is not a std::exception");
    }
    // Must hold whether the render returned or threw, so it comes before the branch on the
    // outcome.
    check(std::memcmp(sourceBefore.data(), source.floats.get(), source.count * 4) == 0,
          "the source was written");
    if (!returned) {
        check(std::memcmp(before.data(), output.floats.get(), output.count * 4) == 0,
              "a render that threw changed the output");
        check(smaller, "a render of a whole frame threw");
        return;
    }
    bool const identity = isIdentity(sanitize(params));
    Rect const clipped{std::max(window.x1, outputBounds.x1), std::max(window.y1, outputBounds.y1),
                       std::min(window.x2, outputBounds.x2), std::min(window.y2, outputBounds.y2)};
    // A 1 x 1 frame with all offsets at -2 has a window from x = -3 to -2; clipped to the output
    // it runs from -2 to -2, and every pixel must keep its sentinel.
    bool const empty = clipped.x1 >= clipped.x2 || clipped.y1 >= clipped.y2;
    // Past this check a non-identity render of a narrower source has an empty window, so the glow
    // checks below read the source only where it covers the frame.
    check(identity || !smaller || empty, "the glow path accepted an incomplete source");
    float const zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // With black bars protected, pixels of the frame outside the active picture (non-finite
    // ones count as bar pixels) come back as stored.
    Params const sane = sanitize(params);
    Rect const picture = !identity && sane.bars != 0 && !smaller
                             ? activePicture(source.image, frame, sane.space, sane.premultiplied)
                             : frame;
    for (std::int32_t y = outputBounds.y1; y < outputBounds.y2; ++y)
        for (std::int32_t x = outputBounds.x1; x < outputBounds.x2; ++x) {
            float const* out = output.at(x, y);
            bool const inWindow =
                x >= clipped.x1 && x < clipped.x2 && y >= clipped.y1 && y < clipped.y2;
            if (!inWindow) {
                // Counted from the block's start, not from the image's data pointer, so it fits
                // the snapshot in either row order.
                std::size_t const i = static_cast<std::size_t>(out - output.floats.get());
                check(std::memcmp(out, &before[i], 16) == 0, "a pixel outside the window changed");
                continue;
            }
            bool const inSource = x >= sourceBounds.x1 && x < sourceBounds.x2 &&
                                  y >= sourceBounds.y1 && y < sourceBounds.y2;
            bool const inFrame = x >= frame.x1 && x < frame.x2 && y >= frame.y1 && y < frame.y2;
            if (identity) {
                check(inSource ? sameBits(out, source.at(x, y)) : sameBits(out, zero),
                      "an identity render did not copy the source");
                continue;
            }
            if (!inFrame) {
                check(sameBits(out, zero), "a window pixel outside the frame is not transparent");
                continue;
            }
            float const* in = source.at(x, y);
            // Comes before the finite test because a non-finite bar pixel must stay as stored, not
            // become zero.
            if (x < picture.x1 || x >= picture.x2 || y < picture.y1 || y >= picture.y2) {
                check(sameBits(out, in), "a pixel outside the active picture was changed");
                continue;
            }
            if (!finiteAll(in)) {
                check(sameBits(out, zero), "a non-finite source pixel is not transparent black");
                continue;
            }
            // The clamp serves only the threshold. Alpha -0.5 counts as 0 and the pixel must
            // return with -0.5; alpha 4 counts as 1 and must still come out as 4.
            float const alpha = std::clamp(in[3], 0.0f, 1.0f);
            if (alpha <= 1e-7f) {
                check(sameBits(out, in), "a pixel without alpha was not returned as stored");
                continue;
            }
            check(finiteAll(out), "a finite source pixel gave a non-finite result");
            check(std::memcmp(&out[3], &in[3], 4) == 0, "the source alpha did not pass through");
        }
}

std::vector<Seed> renderSmallSeeds() {
    std::vector<Seed> seeds;
    auto const add = [&](Params const& p, std::uint32_t sizeBits, std::uint32_t layout,
                         std::uint32_t window, std::uint32_t premixed,
                         std::vector<float> const& tail) {
        Seed s;
        append(s, wordsFrom(p));
        append(s, sizeBits);
        append(s, layout);
        append(s, window);
        append(s, premixed);
        appendFloats(s, tail);
        seeds.push_back(s);
    };
    Params glow;
    add(glow, 7u | (5u << 3), 0, 0x8888, 0, {});
    // A 4 x 4 frame, both images top-down with 4 bytes of padding. The twelve floats form three
    // pixels: one with a NaN, one with an infinity, and one with a subnormal channel and zero
    // alpha.
    add(glow, 3u | (3u << 3), 3 | (1u << 2), 0x5b5b, 1,
        {floatBits(0x7fc00001u), 2.0f, -1.0f, 1.0f, floatBits(0xff800000u), 1e30f, 0.0f, 0.5f,
         floatBits(0x00000001u), 0.3f, 0.3f, 0.0f});
    Params copy;
    copy.mix = 0.0f;
    // A 6 x 3 frame whose source lacks the first column; the NaN must survive the copy bit for
    // bit.
    add(copy, 5u | (2u << 3) | 64u, 1, 0x8888, 1, {floatBits(0xffc00000u), 0.25f, 4.0f, 1.0f});
    Params view;
    view.view = 2;
    view.premultiplied = 1;
    view.space = 4;
    add(view, 0, 2, 0x0000, 0, {5.0f, 3.0f, 1.0f, 0.0f});
    return seeds;
}

} // namespace corvane::fuzz
