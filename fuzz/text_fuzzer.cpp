// Fuzzes the colour-management text functions with arbitrary bytes: decideEncoding and the
// functions around it on any style, configuration and colourspace, and wrapStatusText on any
// text and column count.
//
// Input: one byte of column count, one byte of space code, then the style, configuration and
// colourspace separated by 0xff bytes (the rest is the text to wrap when fewer are given).
//
// Checks: decideEncoding gives a code from -1 to 6 with a text, the code accepted by the style;
// preferredColourspaces lists distinct names of native encodings; preferenceStyle keeps an
// instance style and otherwise gives Full, Core or nothing; wrapped lines never exceed
// the column count (one column for a count of 0) and wrapping only replaces spaces by line
// breaks or inserts line breaks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "encoding/colourspaces.h"
#include "fuzz/driver.h"
#include "fuzz/fuzz_input.h"

namespace corvane::fuzz {
namespace {

std::vector<std::string> split(std::uint8_t const* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xff && parts.size() < 3)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    parts.resize(3);
    return parts;
}

std::string withoutBreaks(std::string const& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n') out.push_back(c);
    return out;
}

void checkWrap(std::string const& text, std::size_t columns) {
    std::string const wrapped = wrapStatusText(text, columns);
    std::size_t const limit = std::max<std::size_t>(columns, 1);
    std::size_t line = 0;
    for (char c : wrapped) {
        if (c == '\n') {
            line = 0;
        } else {
            ++line;
            check(line <= limit, "wrapped line longer than the column count");
        }
    }
    check(withoutBreaks(wrapped) == withoutBreaks(text), "wrapping changed the text");
}

void runOne(std::uint8_t const* data, std::size_t size) {
    if (size < 2) return;
    std::size_t const columns = data[0];
    int const space = static_cast<int>(static_cast<std::int8_t>(data[1]));
    std::vector<std::string> const parts = split(data + 2, size - 2);
    std::string const& style = parts[0];
    std::string const& config = parts[1];
    std::string const& colourspace = parts[2];

    EncodingState const state = decideEncoding(style, config, colourspace);
    check(state.code >= -1 && state.code <= 6, "decideEncoding code outside -1 to 6");
    check(!state.text.empty(), "decideEncoding without a text");
    if (state.code > 0) check(styleAccepts(style, state.code), "decided a code the style refuses");

    std::vector<std::string> const names = preferredColourspaces(style, config, colourspace);
    check(names.size() <= 7, "more than seven preferred colourspaces");
    check(std::set<std::string>(names.begin(), names.end()).size() == names.size(),
          "a preferred colourspace is listed twice");
    for (std::string const& name : names)
        check(exactNativeEncoding(name) >= 0, "a preferred colourspace is not native");

    std::string const preference = preferenceStyle(style, config);
    if (style.empty())
        check(preference.empty() || preference == styleFull || preference == styleCore,
              "preferenceStyle invented a style");
    else
        check(preference == style, "preferenceStyle replaced the instance's style");
    std::string const status = encodingStatusText(space, &state);
    checkWrap(status, columns);
    checkWrap(encodingStatusText(space, nullptr), columns);
    checkWrap(style + config + colourspace, columns);
    checkWrap(std::string(reinterpret_cast<char const*>(data + 2), size - 2), columns);
}

Seed textSeed(std::uint8_t columns, std::uint8_t space, std::string const& style,
              std::string const& config, std::string const& colourspace) {
    Seed seed{columns, space};
    seed.insert(seed.end(), style.begin(), style.end());
    seed.push_back(0xff);
    seed.insert(seed.end(), config.begin(), config.end());
    seed.push_back(0xff);
    seed.insert(seed.end(), colourspace.begin(), colourspace.end());
    return seed;
}

std::vector<Seed> makeSeeds() {
    return {
        textSeed(28, 7, styleFull, nativeConfig, "ACEScct"),
        textSeed(28, 7, styleCore, nativeConfig, "davinci_intermediate_widegamut"),
        textSeed(12, 7, styleBasic, "", "ofx_raw"),
        textSeed(28, 3, styleNone, "", ""),
        textSeed(5, 7, styleOcio, "studio-config", "a colourspace with a long name indeed"),
    };
}

} // namespace
} // namespace corvane::fuzz

CORVANE_FUZZER(corvane::fuzz::runOne, corvane::fuzz::makeSeeds)
