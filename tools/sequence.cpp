/*
 * Translates between sequence paths and frame numbers. parsePattern cuts a path into prefix, field
 * width and suffix; framePath joins them again around a number, and framesOnDisk goes the other
 * way, keeping a directory entry only if framePath would spell its number identically. parseFrames
 * stands apart and expands a typed list into numbers. Malformed patterns and lists raise
 * std::invalid_argument, while a folder that cannot be opened yields no frames.
 */
#include "tools/sequence.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace corvane::tool {

namespace {

// The widest frame field: 18 digits hold every frame number a long can spell with its sign.
constexpr int maxWidth = 18;

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Finds a printf field "%d" or "%0Nd" at `pos`; returns its length and width, or 0 length.
std::size_t printfField(std::string const& path, std::size_t pos, int& width) {
    if (path[pos] != '%') return 0;
    std::size_t i = pos + 1;
    std::size_t const digitsStart = i;
    while (i < path.size() && isDigit(path[i]))
        ++i;
    if (i >= path.size() || path[i] != 'd') return 0;
    std::string const digits = path.substr(digitsStart, i - digitsStart);
    // printf pads with zeros only after a leading 0, so "%04d" is a field of width 4 while "%4d"
    // stays text.
    if (!digits.empty() && digits.front() != '0') return 0;
    width = 0;
    if (!digits.empty()) {
        auto const [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
        // from_chars leaves width at 0 on overflow, which would pass as "%d"; one above the limit
        // makes parsePattern reject the field instead.
        if (ec != std::errc() || end != digits.data() + digits.size()) width = maxWidth + 1;
    }
    return i + 1 - pos;
}

// Accepts text only if from_chars consumes all of it, so "12a", " 5" and "+5" are rejected, as are
// values beyond a long. `item` serves just the error message, which quotes the whole list item
// rather than the fragment.
long parseNumber(std::string const& text, std::string const& item) {
    long value = 0;
    char const* first = text.data();
    char const* last = text.data() + text.size();
    auto const [end, ec] = std::from_chars(first, last, value);
    if (text.empty() || ec != std::errc() || end != last)
        throw std::invalid_argument("bad frame range '" + item +
                                    "': use N, A-B or A-BxS separated by commas, like 1-240");
    return value;
}

} // namespace

FramePattern parsePattern(std::string const& path) {
    FramePattern pattern;
    // The text before and after the field as it is read, with each "%%" made one '%'.
    std::string text;
    // An offset into `text`, not into `path`: the two drift apart once a "%%" shrinks. For
    // "a%%b_####.exr" the field starts at 5 in the path but at 4 in the text.
    std::size_t fieldStart = std::string::npos;
    for (std::size_t i = 0; i < path.size();) {
        int width = 0;
        std::size_t length = 0;
        // Tested before the field check, so that "%%04d" becomes the text "%04d" and the second
        // '%' cannot open a field.
        if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == '%') {
            text += '%';
            i += 2;
            continue;
        }
        if (path[i] == '#') {
            std::size_t j = i;
            while (j < path.size() && path[j] == '#')
                ++j;
            length = j - i;
            width = static_cast<int>(length);
        } else {
            length = printfField(path, i, width);
        }
        if (length == 0) {
            text += path[i];
            ++i;
            continue;
        }
        if (fieldStart != std::string::npos)
            throw std::invalid_argument("'" + path + "' has more than one frame number field");
        if (width > maxWidth)
            throw std::invalid_argument("the frame number field '" + path.substr(i, length) +
                                        "' in '" + path + "' is wider than " +
                                        std::to_string(maxWidth) + " digits");
        fieldStart = text.size();
        pattern.width = width;
        i += length;
    }
    if (fieldStart == std::string::npos) {
        pattern.prefix = text;
        return pattern;
    }
    pattern.hasField = true;
    pattern.prefix = text.substr(0, fieldStart);
    pattern.suffix = text.substr(fieldStart);
    return pattern;
}

std::string framePath(FramePattern const& pattern, long frame) {
    if (!pattern.hasField) return pattern.prefix;
    // The digits of |frame|, computed unsigned so that the most negative frame has a magnitude.
    unsigned long const magnitude =
        frame < 0 ? 0ul - static_cast<unsigned long>(frame) : static_cast<unsigned long>(frame);
    std::string digits = std::to_string(magnitude);
    std::size_t const width = static_cast<std::size_t>(std::max(pattern.width, 0));
    // The sign takes one place of the width: -5 at width 4 leaves room for 3 digits and gives
    // "-005". Width 0 is kept apart because subtracting 1 from an unsigned 0 would wrap to a huge
    // padding. Longer numbers are not cut.
    std::size_t const room = frame < 0 && width > 0 ? width - 1 : width;
    if (digits.size() < room) digits.insert(0, room - digits.size(), '0');
    return pattern.prefix + (frame < 0 ? "-" : "") + digits + pattern.suffix;
}

std::vector<long> parseFrames(std::string const& text) {
    constexpr std::size_t maxFrames = 1000000;
    std::vector<long> frames;
    if (text.empty()) throw std::invalid_argument("empty frame range: use N, A-B or A-BxS");
    std::size_t start = 0;
    // `<=` lets a trailing comma produce one last empty item, which parseNumber rejects; with `<`
    // the list "1," would pass as "1".
    while (start <= text.size()) {
        std::size_t const comma = text.find(',', start);
        std::string const item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::string body = item;
        long step = 1;
        if (std::size_t const x = body.find('x'); x != std::string::npos) {
            step = parseNumber(body.substr(x + 1), item);
            body = body.substr(0, x);
            if (step <= 0)
                throw std::invalid_argument("bad frame range '" + item +
                                            "': the step must be at least 1");
        }
        // The separating '-' is the first one after the first character, so that a leading
        // sign belongs to the first number.
        std::size_t const dash = body.size() > 1 ? body.find('-', 1) : std::string::npos;
        long first = 0;
        long last = 0;
        if (dash == std::string::npos) {
            if (step != 1)
                throw std::invalid_argument("bad frame range '" + item +
                                            "': a step needs a range A-BxS");
            first = last = parseNumber(body, item);
        } else {
            first = parseNumber(body.substr(0, dash), item);
            last = parseNumber(body.substr(dash + 1), item);
        }
        // The span is computed unsigned: the distance between extreme bounds exceeds a long.
        unsigned long const span =
            first <= last ? static_cast<unsigned long>(last) - static_cast<unsigned long>(first)
                          : static_cast<unsigned long>(first) - static_cast<unsigned long>(last);
        // One less than the number of frames, as the first is not counted: 1-10x3 has span 9 and
        // count 3, giving 1, 4, 7, 10. An end off the stride is left out, so 1-10x4 stops at 9.
        unsigned long const count = span / static_cast<unsigned long>(step);
        // Checked before the item's frames are pushed, so a huge range fails without being
        // expanded. The size never exceeds maxFrames, so the subtraction cannot wrap, and `>=`
        // accounts for the extra first frame.
        if (count >= maxFrames - frames.size())
            throw std::invalid_argument("frame range '" + text + "' holds too many frames");
        unsigned long const origin = static_cast<unsigned long>(first);
        unsigned long const stride = static_cast<unsigned long>(step);
        for (unsigned long k = 0; k <= count; ++k)
            frames.push_back(
                static_cast<long>(first <= last ? origin + k * stride : origin - k * stride));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return frames;
}

std::vector<long> framesOnDisk(FramePattern const& pattern) {
    std::vector<long> frames;
    if (!pattern.hasField) return frames;
    std::filesystem::path const prefix(pattern.prefix);
    // The prefix may end inside a file name ("shots/a." is folder "shots", name start "a.").
    bool const endsInFolder = !pattern.prefix.empty() && pattern.prefix.back() == '/';
    std::filesystem::path const folder =
        endsInFolder ? prefix : (prefix.has_parent_path() ? prefix.parent_path() : ".");
    std::string const namePrefix = endsInFolder ? std::string() : prefix.filename().string();
    // A slash after the field means the number sits in a folder name, and only one folder is
    // listed here, so such patterns find nothing.
    if (pattern.suffix.find('/') != std::string::npos) return frames;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string const name = it->path().filename().string();
        // The extra 1 demands at least one character for the number and keeps prefix and suffix
        // from matching overlapping parts of a short name.
        if (name.size() < namePrefix.size() + pattern.suffix.size() + 1) continue;
        if (name.compare(0, namePrefix.size(), namePrefix) != 0) continue;
        if (name.compare(name.size() - pattern.suffix.size(), pattern.suffix.size(),
                         pattern.suffix) != 0)
            continue;
        std::string const number =
            name.substr(namePrefix.size(), name.size() - namePrefix.size() - pattern.suffix.size());
        long value = 0;
        auto const [end, err] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        if (err != std::errc() || end != number.data() + number.size()) continue;
        // Only the number's own spelling counts: "0012" for width 4, not "012" or "00012".
        FramePattern const bare{"", "", pattern.width, true};
        // Prefix and suffix are already matched, so the bare pattern spells the number alone. "-0"
        // also drops out here, since 0 is spelled without a sign.
        if (framePath(bare, value) != number) continue;
        frames.push_back(value);
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

} // namespace corvane::tool
