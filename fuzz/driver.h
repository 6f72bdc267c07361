// What every fuzzer program does besides fuzzing, chosen by its arguments before libFuzzer
// reads them:
//   <fuzzer> --write-seeds DIR   stores the fuzzer's own starting inputs in DIR as seed-0,
//                                seed-1, ... and exits;
//   <fuzzer> --describe FILE     prints the values the fuzzer decodes from FILE, then runs it
//                                once (a failing check aborts as under fuzzing) and exits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/image.h"
#include "look/params.h"

namespace corvane::fuzz {

using Seed = std::vector<std::uint8_t>;

// Appends the bytes of a trivially copyable record.
template <class Record>
void append(Seed& seed, Record const& record) {
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(&record);
    seed.insert(seed.end(), bytes, bytes + sizeof(Record));
}

// A seed of just the bytes of one trivially copyable record.
template <class Record>
Seed seedOf(Record const& record) {
    Seed seed;
    append(seed, record);
    return seed;
}

inline void appendFloats(Seed& seed, std::vector<float> const& values) {
    for (float v : values)
        append(seed, v);
}

// Set by --describe: the fuzzer prints what it decodes.
inline bool describing = false;

inline void describeFloat(char const* name, float v) {
    if (describing)
        std::printf("%s = %.9g (%a)\n", name, static_cast<double>(v), static_cast<double>(v));
}

inline void describeInt(char const* name, std::int64_t v) {
    if (describing) std::printf("%s = %lld\n", name, static_cast<long long>(v));
}

inline void describePixel(char const* name, Pixel const& p) {
    if (!describing) return;
    std::printf("%s = (%.9g, %.9g, %.9g, %.9g)\n", name, static_cast<double>(p.r),
                static_cast<double>(p.g), static_cast<double>(p.b), static_cast<double>(p.a));
}

inline void describeV3(char const* name, V3 const& v) {
    if (!describing) return;
    std::printf("%s = (%.9g, %.9g, %.9g)\n", name, static_cast<double>(v.r),
                static_cast<double>(v.g), static_cast<double>(v.b));
}

inline void describeRect(char const* name, Rect const& r) {
    if (describing) std::printf("%s = {%d, %d, %d, %d}\n", name, r.x1, r.y1, r.x2, r.y2);
}

inline void describeParams(Params const& p) {
    if (!describing) return;
    std::printf("params: palette %d emitters %d view %d boundary %d bars %d space %d "
                "premultiplied %d thresholdSet %d\n",
                p.palette, p.emitters, p.view, p.boundary, p.bars, p.space, p.premultiplied,
                p.thresholdSet);
    describeFloat("  strength", p.strength);
    describeFloat("  atmosphere", p.atmosphere);
    describeFloat("  size", p.size);
    describeFloat("  range", p.range);
    describeFloat("  cores", p.cores);
    describeFloat("  grade", p.grade);
    describeFloat("  mix", p.mix);
    describeFloat("  shoulder", p.shoulder);
    describeFloat("  shadows", p.shadows);
    describeFloat("  lightTint", p.lightTint);
    describeFloat("  skinProtect", p.skinProtect);
    describeFloat("  split", p.split);
    describeFloat("  threshold", p.threshold);
}

using RunOne = void (*)(std::uint8_t const* data, std::size_t size);
using MakeSeeds = std::vector<Seed> (*)();

[[noreturn]] inline void writeSeeds(std::string const& dir, MakeSeeds make) {
    std::vector<Seed> const seeds = make();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::string const path = dir + "/seed-" + std::to_string(i);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<char const*>(seeds[i].data()),
                  static_cast<std::streamsize>(seeds[i].size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    std::exit(0);
}

[[noreturn]] inline void describe(std::string const& file, RunOne run) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        std::exit(1);
    }
    std::vector<std::uint8_t> const bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    describing = true;
    std::setvbuf(stdout, nullptr, _IONBF, 0); // a failing check aborts without flushing
    run(bytes.data(), bytes.size());
    std::printf("all checks passed\n");
    std::exit(0);
}

// Called from LLVMFuzzerInitialize; returns when the arguments are for libFuzzer.
inline void handleArguments(int const* argc, char** const* argv, RunOne run, MakeSeeds make) {
    if (*argc != 3) return;
    if (std::strcmp((*argv)[1], "--write-seeds") == 0) writeSeeds((*argv)[2], make);
    if (std::strcmp((*argv)[1], "--describe") == 0) describe((*argv)[2], run);
}

} // namespace corvane::fuzz

// Defines the libFuzzer entry points of a fuzzer from its run and seed functions.
#define CORVANE_FUZZER(run, make)                                                                  \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {                                 \
        corvane::fuzz::handleArguments(argc, argv, run, make);                                     \
        return 0;                                                                                  \
    }                                                                                              \
    extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {            \
        run(data, size);                                                                           \
        return 0;                                                                                  \
    }
