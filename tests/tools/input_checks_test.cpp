// Files the image readers would mishandle, made by damaging a file the tool wrote itself the way
// a fuzzed input did: each is refused by name and reason before OpenImageIO reads it, and the
// undamaged file still reads. Also the DPX storage attributes a file carries, which the DPX
// writer must not be handed.
#include "tools/input_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "tools/icc_profile.h"
#include "tools/image_io.h"

namespace corvane::tool {
namespace {

using Bytes = std::vector<unsigned char>;
using testing::ScratchFolder;

ImageFile picture(int width, int height) {
    ImageFile file;
    Rect const area{0, 0, width, height};
    file.pixels = FloatImage::filled(area);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            file.pixels.at(x, y) = Pixel{0.25f * static_cast<float>(x % 4),
                                         0.2f * static_cast<float>(y % 5), 0.5f, 1.0f};
    file.displayWindow = area;
    return file;
}

Bytes load(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void save(std::string const& path, Bytes const& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::size_t find(Bytes const& bytes, std::string const& text, std::size_t from = 0) {
    auto const at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                                text.begin(), text.end());
    return at == bytes.end() ? std::string::npos : static_cast<std::size_t>(at - bytes.begin());
}

void putLittle(Bytes& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

void putBig(Bytes& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * (3 - i)));
}

// The size field of the EXR attribute `name` of `type`.
std::size_t exrSizeField(Bytes const& b, std::string const& name, std::string const& type) {
    std::size_t const at = find(b, name + std::string(1, '\0') + type + std::string(1, '\0'));
    return at == std::string::npos ? at : at + name.size() + type.size() + 2;
}

// The offset field of the first record of the first 'mluc' text of an embedded ICC profile.
std::size_t textRecordOffset(Bytes const& b) {
    std::size_t const at = find(b, "mluc");
    return at == std::string::npos ? at : at + 16 + 8;
}

// Points the first text record of an embedded ICC profile far outside the profile; false when
// `b` holds no such record.
bool pointTextOutside(Bytes& b) {
    std::size_t const at = textRecordOffset(b);
    if (at == std::string::npos) return false;
    putBig(b, at, 0x00f3ffffu);
    return true;
}

struct Damage {
    char const* what;
    char const* extension;
    SampleType type;
    bool withProfile;                   // the file carries the sRGB ICC profile
    std::function<bool(Bytes&)> damage; // false: the file lacks what is to be damaged
    char const* reason;                 // a part of the refusal
};

TEST(InputChecksTest, DamagedHeadersAreRefusedBeforeTheReadersSeeThem) {
    Damage const cases[] = {
        {"an EXR attribute recording 2 GiB", ".exr", SampleType::half, false,
         [](Bytes& b) {
             std::size_t const at = exrSizeField(b, "compression", "compression");
             if (at == std::string::npos) return false;
             putLittle(b, at, 0x7fffff00u);
             return true;
         },
         "records more bytes than the file holds"},
        {"an EXR window recording 11 of its 16 bytes", ".exr", SampleType::float32, false,
         [](Bytes& b) {
             std::size_t const at = exrSizeField(b, "displayWindow", "box2i");
             if (at == std::string::npos) return false;
             putLittle(b, at, 11u);
             return true;
         },
         "the box2i attribute 'displayWindow' records 11 bytes"},
        {"a PNG cut short inside its image data", ".png", SampleType::uint16, false,
         [](Bytes& b) {
             std::size_t const at = find(b, "IDAT");
             if (at == std::string::npos) return false;
             b.resize(at + 8);
             return true;
         },
         "a PNG chunk runs past its end"},
        {"a JPEG whose ICC text lies outside its profile", ".jpg", SampleType::uint8, true,
         pointTextOutside, "a damaged ICC profile"},
        {"the same after a stuffed zero between two segments", ".jpg", SampleType::uint8, true,
         [](Bytes& b) {
             if (b.size() < 6 || !pointTextOutside(b)) return false;
             // After the first segment, whose length follows the start-of-image marker.
             std::size_t const next = 4 + (std::size_t{b[4]} << 8 | b[5]);
             unsigned char const stuffed[] = {0xff, 0x00};
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(next), std::begin(stuffed),
                      std::end(stuffed));
             return true;
         },
         "a damaged ICC profile"},
        {"the same after a segment with a bogus length", ".jpg", SampleType::uint8, true,
         [](Bytes& b) {
             if (b.size() < 6 || !pointTextOutside(b)) return false;
             unsigned char const bogus[] = {0xff, 0xe0, 0x00, 0x00};
             b.insert(b.begin() + 2, std::begin(bogus), std::end(bogus));
             return true;
         },
         "a damaged ICC profile"},
        {"a TIFF whose ICC text lies outside its profile", ".tif", SampleType::uint16, true,
         pointTextOutside, "a damaged ICC profile"},
        {"a DPX recording 4 GiB of user data", ".dpx", SampleType::uint10, false,
         [](Bytes& b) {
             if (b.size() < 2048) return false;
             bool const big = b[0] == 'S';
             if (big)
                 putBig(b, 32, 0xf9000000u);
             else
                 putLittle(b, 32, 0xf9000000u);
             return true;
         },
         "user data runs past the end of the file"},
    };
    for (Damage const& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        std::string const path = folder.file(std::string("damaged") + c.extension);
        ImageFile image = picture(6, 4);
        if (c.withProfile) image.metadata.setBytes("ICCProfile", nativeIccProfile(1));
        writeImage(path, image, c.type);
        EXPECT_NO_THROW(checkBeforeReading(path));
        EXPECT_NO_THROW(readHeader(path));
        Bytes bytes = load(path);
        ASSERT_TRUE(c.damage(bytes)) << "the fixture lacks the part to damage";
        save(path, bytes);
        try {
            readHeader(path);
            ADD_FAILURE() << "the damaged file was read";
        } catch (ImageIoError const& e) {
            std::string const text = e.what();
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

// A PNG deflates its profile, so the damage is done before the write: the sRGB profile with its
// first text record pointing far outside it, as in the damaged JPEG above.
TEST(InputChecksTest, APngsCompressedProfileIsCheckedToo) {
    ScratchFolder folder;
    Bytes profile = nativeIccProfile(1);
    ASSERT_TRUE(pointTextOutside(profile));
    ImageFile image = picture(6, 4);
    image.metadata.setBytes("ICCProfile", profile);
    std::string const path = folder.file("damaged.png");
    writeImage(path, image, SampleType::uint8);
    try {
        readHeader(path);
        ADD_FAILURE() << "the damaged file was read";
    } catch (ImageIoError const& e) {
        EXPECT_NE(std::string(e.what()).find("a damaged ICC profile"), std::string::npos)
            << e.what();
    }
}

// A DPX's line and image padding and its image descriptor say how the old file was laid out;
// handed to OpenImageIO's DPX writer (a fuzzed file carried 64 MiB of padding a line), they made
// it overrun its buffer or allocate gigabytes. The output is laid out afresh.
TEST(InputChecksTest, ADpxsLayoutAttributesAreNotCarriedIntoTheOutput) {
    ScratchFolder folder;
    ImageFile image = picture(5, 2);
    image.metadata.setInt("dpx:EndOfLinePadding", 67108864);
    image.metadata.setInt("dpx:EndOfImagePadding", 1413563465);
    image.metadata.setString("dpx:ImageDescriptor", "Alpha");
    std::string const path = folder.file("out.dpx");
    writeImage(path, image, SampleType::uint10);
    EXPECT_LT(std::filesystem::file_size(path), 65536u);
    ImageFile const back = readImage(path);
    ASSERT_EQ(back.pixels.pixels.size(), image.pixels.pixels.size());
    for (std::size_t i = 0; i < back.pixels.pixels.size(); ++i) {
        // 10-bit codes: within half a code of what was written.
        EXPECT_NEAR(back.pixels.pixels[i].r, image.pixels.pixels[i].r, 0.5 / 1023.0) << i;
        EXPECT_NEAR(back.pixels.pixels[i].g, image.pixels.pixels[i].g, 0.5 / 1023.0) << i;
    }
    EXPECT_NE(back.metadata.getString("dpx:ImageDescriptor").value_or(""), "Alpha");
}

} // namespace
} // namespace corvane::tool
