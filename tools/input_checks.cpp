#include "tools/input_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "tools/image_io.h"

namespace corvane::tool {

namespace {

constexpr std::uint32_t multiPartFlag = 0x1000u;
constexpr std::size_t longestName = 255;

class HeaderReader {
public:
    HeaderReader(std::ifstream& in, std::uint64_t length, std::string const& path)
        : in_(in), length_(length), path_(path) {}

    [[noreturn]] void fail(std::string const& reason) const {
        throw ImageIoError("cannot read '" + path_ + "': " + reason);
    }
    [[noreturn]] void refuse(std::string const& why) const {
        fail("corrupt OpenEXR header (" + why + ")");
    }

    std::uint64_t at() { return static_cast<std::uint64_t>(in_.tellg()); }

    // A NUL-terminated name or type; empty at a header's end.
    std::string text() {
        std::string s;
        for (;;) {
            char c = 0;
            if (!in_.get(c)) refuse("a header does not end within the file");
            if (c == '\0') return s;
            if (s.size() == longestName) refuse("a name longer than 255 characters");
            s.push_back(c);
        }
    }

    std::uint32_t word() {
        std::array<unsigned char, 4> b{};
        if (!in_.read(reinterpret_cast<char*>(b.data()), 4))
            fail("the file ends early (within a header)");
        return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
               std::uint32_t{b[3]} << 24;
    }

    std::uint32_t bigWord() {
        std::uint32_t const w = word();
        return (w >> 24) | ((w >> 8) & 0xff00u) | ((w << 8) & 0xff0000u) | (w << 24);
    }

    // The next byte, or nothing at the end of the file.
    std::optional<unsigned char> byte() {
        char c = 0;
        if (!in_.get(c)) return std::nullopt;
        return static_cast<unsigned char>(c);
    }

    // The next `count` bytes, which the caller has checked lie within the file.
    std::vector<unsigned char> bytes(std::size_t count) {
        std::vector<unsigned char> b(count);
        in_.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(count));
        return b;
    }

    std::int64_t signedWord() { return static_cast<std::int32_t>(word()); }

    void skip(std::uint64_t bytes) { in_.seekg(static_cast<std::streamoff>(bytes), std::ios::cur); }

    void rewind(std::uint64_t to) { in_.seekg(static_cast<std::streamoff>(to), std::ios::beg); }

    std::uint64_t length() const { return length_; }

private:
    std::ifstream& in_;
    std::uint64_t length_;
    std::string const& path_;
};

struct Part {
    std::optional<std::array<std::int64_t, 4>> dataWindow;
    std::optional<std::array<std::int64_t, 2>> tileSize;
};

// The size of a value of a fixed-size OpenEXR attribute type, or nothing for the others.
std::optional<std::int64_t> fixedSize(std::string const& type) {
    static std::pair<char const*, std::int64_t> const sizes[] = {
        {"box2i", 16},
        {"box2f", 16},
        {"v2i", 8},
        {"v2f", 8},
        {"v2d", 16},
        {"v3i", 12},
        {"v3f", 12},
        {"v3d", 24},
        {"m33f", 36},
        {"m33d", 72},
        {"m44f", 64},
        {"m44d", 128},
        {"int", 4},
        {"float", 4},
        {"double", 8},
        {"compression", 1},
        {"lineOrder", 1},
        {"envmap", 1},
        {"deepImageState", 1},
        {"chromaticities", 32},
        {"keycode", 28},
        {"timecode", 8},
        {"rational", 8},
        {"tiledesc", 9},
    };
    for (auto const& [name, size] : sizes)
        if (type == name) return size;
    return std::nullopt;
}

// Whether a preview (width, height, then 4 bytes a pixel) or a channel list (names with 16
// bytes each, then an empty name) ends exactly where its recorded size does, as OpenEXR reads
// them by their contents.
bool wholeValue(std::string const& type, std::vector<unsigned char> const& v) {
    auto little = [&](std::size_t at) {
        return std::uint64_t{v[at]} | std::uint64_t{v[at + 1]} << 8 |
               std::uint64_t{v[at + 2]} << 16 | std::uint64_t{v[at + 3]} << 24;
    };
    if (type == "preview") return v.size() >= 8 && 8 + little(0) * little(4) * 4 == v.size();
    std::size_t at = 0;
    for (;;) {
        std::size_t const end = static_cast<std::size_t>(
            std::find(v.begin() + static_cast<std::ptrdiff_t>(at), v.end(), 0) - v.begin());
        if (end == v.size()) return false;
        if (end == at) return end + 1 == v.size();
        at = end + 1 + 16;
        if (at > v.size()) return false;
    }
}

void checkPart(HeaderReader& reader, Part const& part) {
    if (!part.dataWindow) reader.refuse("a part without a data window");
    auto const& w = *part.dataWindow;
    std::int64_t const width = w[2] - w[0] + 1;
    std::int64_t const height = w[3] - w[1] + 1;
    if (width <= 0 || height <= 0) reader.refuse("an empty data window");
    if (width > 32768 || height > 32768) reader.fail("larger than 32768 pixels");
    if (width * height > maxImagePixels)
        reader.fail(std::to_string(width) + " x " + std::to_string(height) +
                    " pixels are more than the plug-in can render (" +
                    std::to_string(maxImagePixels) + " pixels)");
    if (part.tileSize) {
        std::int64_t const tx = (*part.tileSize)[0];
        std::int64_t const ty = (*part.tileSize)[1];
        if (tx <= 0 || ty <= 0) reader.refuse("a tile size of 0");
        std::int64_t const tiles = ((width + tx - 1) / tx) * ((height + ty - 1) / ty);
        if (static_cast<std::uint64_t>(tiles) * 8u > reader.length())
            reader.refuse("more tiles than the file holds offsets for");
    }
}

void checkExrHeaders(HeaderReader& reader) {
    std::uint32_t const version = reader.word();
    bool const multiPart = (version & multiPartFlag) != 0;
    for (int parts = 0;; ++parts) {
        Part part;
        std::string name = reader.text();
        if (name.empty()) {
            if (multiPart && parts > 0) return; // the empty header that ends the list
            reader.refuse("an empty header");
        }
        for (; !name.empty(); name = reader.text()) {
            std::string const type = reader.text();
            std::int64_t const size = reader.signedWord();
            std::uint64_t const at = reader.at();
            if (size < 0 || static_cast<std::uint64_t>(size) > reader.length() - at)
                reader.refuse("the attribute '" + name +
                              "' records more bytes than the file holds");
            // OpenEXR reads a value of a known type by the type, not by the recorded size.
            if (std::optional<std::int64_t> const fixed = fixedSize(type); fixed && size != *fixed)
                reader.refuse("the " + type + " attribute '" + name + "' records " +
                              std::to_string(size) + " bytes");
            if (type == "preview" || type == "chlist") {
                std::vector<unsigned char> const value =
                    reader.bytes(static_cast<std::size_t>(size));
                if (!wholeValue(type, value))
                    reader.refuse("the " + type + " attribute '" + name +
                                  "' does not fill its recorded size");
            } else if (name == "dataWindow" && type == "box2i") {
                std::array<std::int64_t, 4> w{};
                for (auto& v : w)
                    v = reader.signedWord();
                part.dataWindow = w;
            } else if (name == "tiles" && type == "tiledesc") {
                std::int64_t const x = reader.word();
                std::int64_t const y = reader.word();
                part.tileSize = std::array<std::int64_t, 2>{x, y};
                reader.skip(1);
            } else {
                reader.skip(static_cast<std::uint64_t>(size));
            }
        }
        checkPart(reader, part);
        if (!multiPart) return;
    }
}

std::uint32_t bigEndian(std::vector<unsigned char> const& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 3]};
}

// What is wrong with the tag table of an ICC profile and the texts OpenImageIO decodes from it
// (multi-localised Unicode, text description and text tags), or nothing: every tag within the
// profile, every record of a text within its tag.
std::optional<std::string> iccFault(std::vector<unsigned char> const& p) {
    std::uint64_t const size = p.size();
    if (size < 132) return "shorter than its header";
    std::uint64_t const tags = bigEndian(p, 128);
    if (132 + tags * 12 > size) return "its tag table runs past its end";
    for (std::uint64_t t = 0; t < tags; ++t) {
        std::size_t const entry = static_cast<std::size_t>(132 + t * 12);
        std::uint64_t const offset = bigEndian(p, entry + 4);
        std::uint64_t const length = bigEndian(p, entry + 8);
        if (offset + length > size) return "a tag runs past its end";
        if (length < 12) continue;
        std::size_t const at = static_cast<std::size_t>(offset);
        std::uint32_t const type = bigEndian(p, at);
        std::uint64_t const first = bigEndian(p, at + 8);
        if (type == 0x6d6c7563u) { // 'mluc'
            if (length < 16) return "a text tag is cut short";
            std::uint64_t const recordSize = bigEndian(p, at + 12);
            if (first > 0 && recordSize < 12) return "a text tag's records are too small";
            if (16 + first * recordSize > length) return "a text tag's records run past it";
            for (std::uint64_t r = 0; r < first; ++r) {
                std::size_t const record = static_cast<std::size_t>(at + 16 + r * recordSize);
                if (std::uint64_t{bigEndian(p, record + 8)} + bigEndian(p, record + 4) > length)
                    return "a text runs past its tag";
            }
        } else if (type == 0x64657363u && 12 + first > length) { // 'desc'
            return "a text runs past its tag";
        }
    }
    return std::nullopt;
}

// As much of a zlib stream as inflates, up to `most` bytes, whatever its end: libpng takes a
// profile's bytes without its checksum.
std::vector<unsigned char> inflated(std::vector<unsigned char> const& in, std::size_t most) {
    std::vector<unsigned char> out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return out;
    std::array<unsigned char, 16384> block{};
    z.next_in = const_cast<unsigned char*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    int status = Z_OK;
    while (status == Z_OK && out.size() < most) {
        z.next_out = block.data();
        z.avail_out = static_cast<uInt>(block.size());
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), block.data(), block.data() + (block.size() - z.avail_out));
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    return out;
}

// PNG's chunks: a big-endian length, a type, the data and a checksum each, up to IEND.
void checkPngChunks(HeaderReader& reader) {
    reader.skip(4); // the signature's second half
    for (;;) {
        std::uint32_t const length = reader.bigWord();
        std::uint32_t const type = reader.bigWord();
        if (std::uint64_t{length} + 4u > reader.length() - reader.at())
            reader.fail("the file ends early (a PNG chunk runs past its end)");
        if (type == 0x49454e44u) return; // IEND
        if (type == 0x69434350u) {       // iCCP: a name, its end, the method, the deflated profile
            std::vector<unsigned char> const data = reader.bytes(length);
            reader.skip(4);
            auto const end = std::find(data.begin(), data.end(), 0);
            if (end == data.end() || data.end() - end < 2) continue;
            // libpng inflates as many bytes as the profile's header says (at most 8 MiB), and
            // drops a profile that has fewer.
            std::vector<unsigned char> profile =
                inflated(std::vector<unsigned char>(end + 2, data.end()), std::size_t{8} << 20);
            if (profile.size() < 4) continue;
            std::uint32_t const size = bigEndian(profile, 0);
            if (profile.size() < size) continue;
            profile.resize(size);
            if (std::optional<std::string> const fault = iccFault(profile))
                reader.fail("a damaged ICC profile (" + *fault + ")");
            continue;
        }
        reader.skip(std::uint64_t{length} + 4u);
    }
}

// A JPEG's ICC profile, in APP2 "ICC_PROFILE" segments numbered 1 to n up to the first scan,
// put together as OpenImageIO does, and checked before OpenImageIO decodes it.
void checkJpegProfile(HeaderReader& reader) {
    std::vector<std::vector<unsigned char>> pieces;
    std::vector<bool> present;
    for (;;) {
        std::optional<unsigned char> b = reader.byte();
        while (b && *b != 0xff) // libjpeg skips bytes between segments
            b = reader.byte();
        while (b && *b == 0xff)
            b = reader.byte();
        if (!b || *b == 0xda || *b == 0xd9) break;
        if (*b == 0x00) continue; // a stuffed zero, which libjpeg skips as it does other bytes
        if (*b == 0x01 || (*b >= 0xd0 && *b <= 0xd8)) continue;
        std::optional<unsigned char> const high = reader.byte();
        std::optional<unsigned char> const low = reader.byte();
        if (!high || !low) break;
        std::uint64_t const length = std::uint64_t{*high} << 8 | *low;
        if (length < 2) continue; // libjpeg skips a bogus length and reads on after it
        if (length - 2 > reader.length() - reader.at()) {
            if (*b == 0xe2) reader.fail("the file ends early (inside an APP2 segment)");
            break;
        }
        std::vector<unsigned char> segment = reader.bytes(static_cast<std::size_t>(length - 2));
        static char const tag[] = "ICC_PROFILE";
        if (*b != 0xe2 || segment.size() < 14 ||
            !std::equal(tag, tag + sizeof tag, segment.begin()))
            continue;
        std::size_t const count = segment[13];
        std::size_t const number = segment[12];
        if (pieces.empty()) {
            pieces.resize(count + 1);
            present.assign(count + 1, false);
        }
        if (count + 1 != pieces.size() || number < 1 || number > count || present[number])
            return; // OpenImageIO ignores a profile whose pieces do not fit
        present[number] = true;
        pieces[number].assign(segment.begin() + 14, segment.end());
    }
    if (pieces.empty()) return;
    std::vector<unsigned char> profile;
    for (std::size_t n = 1; n < pieces.size(); ++n) {
        if (!present[n]) return;
        profile.insert(profile.end(), pieces[n].begin(), pieces[n].end());
    }
    if (std::optional<std::string> const fault = iccFault(profile))
        reader.fail("a damaged ICC profile (" + *fault + ")");
}

// Every one-piece ICC profile segment in the first 16 MiB, wherever it lies: libjpeg's way
// between segments (stuffed zeros, bogus lengths, stray bytes) is not the walk's in every
// corner, and FF E2 never occurs in a scan's coded data.
void checkJpegProfileSegments(HeaderReader& reader) {
    std::uint64_t const limit = std::min<std::uint64_t>(reader.length(), std::uint64_t{1} << 24);
    reader.rewind(0);
    std::vector<unsigned char> const head = reader.bytes(static_cast<std::size_t>(limit));
    static unsigned char const tag[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    for (auto at = head.begin();;) {
        at = std::search(at, head.end(), std::begin(tag), std::end(tag));
        if (at == head.end()) return;
        std::size_t const start = static_cast<std::size_t>(at - head.begin());
        ++at;
        if (start < 4 || head[start - 4] != 0xff || head[start - 3] != 0xe2) continue;
        std::size_t const length = std::size_t{head[start - 2]} << 8 | head[start - 1];
        if (length < 16 || start - 2 + length > head.size()) continue;
        if (head[start + 12] != 1 || head[start + 13] != 1) continue;
        std::vector<unsigned char> const profile(
            head.begin() + static_cast<std::ptrdiff_t>(start + 14),
            head.begin() + static_cast<std::ptrdiff_t>(start - 2 + length));
        if (std::optional<std::string> const fault = iccFault(profile))
            reader.fail("a damaged ICC profile (" + *fault + ")");
    }
}

// OpenImageIO's DPX reader allocates the user data the header records before it reads it.
void checkDpxUserData(HeaderReader& reader, bool bigEndian) {
    if (reader.length() < 36) return;
    reader.rewind(32);
    std::uint32_t const raw = reader.word();
    std::uint32_t const size =
        bigEndian ? (raw >> 24) | ((raw >> 8) & 0xff00u) | ((raw << 8) & 0xff0000u) | (raw << 24)
                  : raw;
    if (size != 0 && size != 0xffffffffu && size > reader.length())
        reader.fail("corrupt DPX header (its user data runs past the end of the file)");
}

// A TIFF's ICC profile (tag 34675) in its first directory, checked before OpenImageIO decodes
// it; BigTIFF too. A profile that does not lie within the file is left to libtiff.
void checkTiffProfile(HeaderReader& reader, bool bigEndian) {
    reader.rewind(2);
    auto u16 = [&]() -> std::uint64_t {
        std::vector<unsigned char> const b = reader.bytes(2);
        return bigEndian ? (std::uint64_t{b[0]} << 8 | b[1]) : (std::uint64_t{b[1]} << 8 | b[0]);
    };
    auto unsignedOf = [&](std::size_t bytes) -> std::uint64_t {
        std::vector<unsigned char> const b = reader.bytes(bytes);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            v |= std::uint64_t{b[bigEndian ? bytes - 1 - i : i]} << (8 * i);
        return v;
    };
    std::uint64_t const version = u16();
    if (version != 42 && version != 43) return;
    bool const big = version == 43;
    if (big) reader.skip(4);
    std::size_t const wordBytes = big ? 8 : 4;
    std::uint64_t const length = reader.length();
    if (reader.at() + wordBytes > length) return;
    std::uint64_t const directory = unsignedOf(wordBytes);
    if (directory + wordBytes > length) return;
    reader.rewind(directory);
    std::uint64_t const entries = big ? unsignedOf(8) : u16();
    std::uint64_t const entryBytes = big ? 20 : 12;
    if (entries > (length - reader.at()) / entryBytes) return;
    std::uint64_t const first = reader.at();
    for (std::uint64_t e = 0; e < entries; ++e) {
        reader.rewind(first + e * entryBytes);
        std::uint64_t const tag = u16();
        std::uint64_t const type = u16();
        std::uint64_t const count = unsignedOf(wordBytes);
        if (tag != 34675) continue;
        if (type != 1 && type != 7) return; // libtiff wants bytes for a profile
        if (count <= wordBytes) {
            if (count == 0) return;
            std::vector<unsigned char> const profile =
                reader.bytes(static_cast<std::size_t>(count));
            if (std::optional<std::string> const fault = iccFault(profile))
                reader.fail("a damaged ICC profile (" + *fault + ")");
            return;
        }
        std::uint64_t const at = unsignedOf(wordBytes);
        if (at > length || count > length - at) return;
        reader.rewind(at);
        std::vector<unsigned char> const profile = reader.bytes(static_cast<std::size_t>(count));
        if (std::optional<std::string> const fault = iccFault(profile))
            reader.fail("a damaged ICC profile (" + *fault + ")");
        return;
    }
}

} // namespace

void checkBeforeReading(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    in.seekg(0, std::ios::end);
    std::streamoff const end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (end < 8) return;
    HeaderReader reader(in, static_cast<std::uint64_t>(end), path);
    std::uint32_t const magic = reader.word();
    if (magic == 20000630u) checkExrHeaders(reader);  // 76 2f 31 01
    if (magic == 0x474e5089u) checkPngChunks(reader); // 89 'P' 'N' 'G'
    if (magic == 0x58504453u || magic == 0x53445058u) // "SDPX", or "XPDS" little-endian
        checkDpxUserData(reader, magic == 0x58504453u);
    if ((magic & 0xffffu) == 0x4949u || (magic & 0xffffu) == 0x4d4du) // "II" or "MM"
        checkTiffProfile(reader, (magic & 0xffffu) == 0x4d4du);
    if ((magic & 0xffffu) == 0xd8ffu) { // SOI
        reader.rewind(2);
        checkJpegProfile(reader);
        checkJpegProfileSegments(reader);
    }
}

} // namespace corvane::tool
