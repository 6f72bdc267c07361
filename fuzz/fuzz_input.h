// Helpers shared by the fuzzers: fixed-layout input records read from the front of a fuzz
// input, the mapping of raw 32-bit words onto "nice" or raw-bit values, and the failure report.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/finite.h"
#include "base/image.h"
#include "look/params.h"

namespace corvane::fuzz {

// Prints what broke and aborts, which libFuzzer records as a crash with its input.
[[noreturn]] inline void fail(char const* what) {
    std::fprintf(stderr, "corvane fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void check(bool ok, char const* what) {
    if (!ok) fail(what);
}

// Copies the first sizeof(Record) bytes of the input into a record of 32-bit words; bytes the
// input lacks read as zero. `used` receives how many input bytes the record took.
template <class Record>
Record readRecord(std::uint8_t const* data, std::size_t size, std::size_t& used) {
    static_assert(std::is_trivially_copyable_v<Record>);
    static_assert(sizeof(Record) % sizeof(std::uint32_t) == 0);
    Record record{};
    used = size < sizeof(Record) ? size : sizeof(Record);
    if (used > 0) std::memcpy(&record, data, used);
    return record;
}

// A selector below this value picks the "nice" reading of a word, otherwise its raw bits.
inline constexpr std::uint32_t niceBelow = 160;

inline bool nice(std::uint32_t mode) noexcept {
    return (mode & 0xffu) < niceBelow;
}

inline float floatBits(std::uint32_t bits) noexcept {
    return std::bit_cast<float>(bits);
}

// A float on a grid of 1/128 from -4 to 12 (the span of every parameter range), or raw bits.
inline float niceFloat(std::uint32_t bits, std::uint32_t mode) noexcept {
    if (!nice(mode)) return floatBits(bits);
    return static_cast<float>(static_cast<std::int32_t>(bits % 2049u) - 512) / 128.0f;
}

// A small code from -1 to 16 (every choice and flag with a step past each end), or raw bits.
inline std::int32_t niceInt(std::uint32_t bits, std::uint32_t mode) noexcept {
    if (!nice(mode)) return std::bit_cast<std::int32_t>(bits);
    return static_cast<std::int32_t>(bits % 18u) - 1;
}

inline std::int32_t clampToInt32(std::int64_t v) noexcept {
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Every `Params` field as one word of bits and one selector word, in field order.
struct ParamWords {
    std::uint32_t bits[21];
    std::uint32_t modes[21];
};

inline Params paramsFrom(ParamWords const& w) noexcept {
    Params p;
    p.palette = niceInt(w.bits[0], w.modes[0]);
    p.emitters = niceInt(w.bits[1], w.modes[1]);
    p.view = niceInt(w.bits[2], w.modes[2]);
    p.boundary = niceInt(w.bits[3], w.modes[3]);
    p.bars = niceInt(w.bits[4], w.modes[4]);
    p.space = niceInt(w.bits[5], w.modes[5]);
    p.premultiplied = niceInt(w.bits[6], w.modes[6]);
    p.strength = niceFloat(w.bits[7], w.modes[7]);
    p.atmosphere = niceFloat(w.bits[8], w.modes[8]);
    p.size = niceFloat(w.bits[9], w.modes[9]);
    p.range = niceFloat(w.bits[10], w.modes[10]);
    p.cores = niceFloat(w.bits[11], w.modes[11]);
    p.grade = niceFloat(w.bits[12], w.modes[12]);
    p.mix = niceFloat(w.bits[13], w.modes[13]);
    p.shoulder = niceFloat(w.bits[14], w.modes[14]);
    p.shadows = niceFloat(w.bits[15], w.modes[15]);
    p.lightTint = niceFloat(w.bits[16], w.modes[16]);
    p.skinProtect = niceFloat(w.bits[17], w.modes[17]);
    p.split = niceFloat(w.bits[18], w.modes[18]);
    p.threshold = niceFloat(w.bits[19], w.modes[19]);
    p.thresholdSet = niceInt(w.bits[20], w.modes[20]);
    return p;
}

// The words that `paramsFrom` reads back as `p` (nice selectors where the value lies on the
// grid, raw bits otherwise). For the seed generator.
inline ParamWords wordsFrom(Params const& p) noexcept {
    ParamWords w{};
    auto const putInt = [&](int i, std::int32_t v) {
        if (v >= -1 && v <= 16) {
            w.bits[i] = static_cast<std::uint32_t>(v + 1);
            w.modes[i] = 0;
        } else {
            w.bits[i] = std::bit_cast<std::uint32_t>(v);
            w.modes[i] = 0xff;
        }
    };
    auto const putFloat = [&](int i, float v) {
        float const scaled = v * 128.0f + 512.0f;
        if (scaled >= 0.0f && scaled <= 2048.0f &&
            scaled == static_cast<float>(static_cast<int>(scaled))) {
            w.bits[i] = static_cast<std::uint32_t>(scaled);
            w.modes[i] = 0;
        } else {
            w.bits[i] = std::bit_cast<std::uint32_t>(v);
            w.modes[i] = 0xff;
        }
    };
    putInt(0, p.palette);
    putInt(1, p.emitters);
    putInt(2, p.view);
    putInt(3, p.boundary);
    putInt(4, p.bars);
    putInt(5, p.space);
    putInt(6, p.premultiplied);
    putFloat(7, p.strength);
    putFloat(8, p.atmosphere);
    putFloat(9, p.size);
    putFloat(10, p.range);
    putFloat(11, p.cores);
    putFloat(12, p.grade);
    putFloat(13, p.mix);
    putFloat(14, p.shoulder);
    putFloat(15, p.shadows);
    putFloat(16, p.lightTint);
    putFloat(17, p.skinProtect);
    putFloat(18, p.split);
    putFloat(19, p.threshold);
    putInt(20, p.thresholdSet);
    return w;
}

inline bool finitePixel(Pixel const& p) noexcept {
    return isFinite(p.r) && isFinite(p.g) && isFinite(p.b) && isFinite(p.a);
}

inline bool finiteV3(V3 const& v) noexcept {
    return isFinite(v.r) && isFinite(v.g) && isFinite(v.b);
}

// The n-th float of the tail of an input, read cyclically; 0 when the tail holds no float.
inline float cyclicFloat(std::uint8_t const* tail, std::size_t tailSize, std::size_t n) noexcept {
    std::size_t const count = tailSize / sizeof(float);
    if (count == 0) return 0.0f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, tail + (n % count) * sizeof(float), sizeof bits);
    return floatBits(bits);
}

} // namespace corvane::fuzz
