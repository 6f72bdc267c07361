/*
 * Checks reading and writing of image files: pixel values, windows, alpha, sample types, metadata,
 * and how damaged input or unusable output paths are refused. Some tests write with writeImage and
 * read back with readImage. Others put OpenImageIO on one side through writeRaw or readRaw, so
 * that a mistake made the same way in both directions cannot cancel out. Files go into a
 * ScratchFolder local to each test, and several tests list that folder afterwards to prove nothing
 * extra was left. The truncation tests first write a whole file and then cut it, so the header
 * stays believable while the pixels run out.
 */
#include "tools/image_io.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <vector>

#include "noisy_frame.h"
#include "scratch_folder.h"
#include "tool_runner.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;

// Writes a file with OpenImageIO directly, rows top-down as the file stores them.
template <typename T>
void writeRaw(std::string const& path, int w, int h, int channels, OIIO::TypeDesc type,
              std::vector<T> const& samples, OIIO::ImageSpec* extra = nullptr) {
    // The ASSERT macros below return only from this helper, not from the test that called it.
    // After a failed write the test carries on and will usually fail again when it reads the file.
    OIIO::ImageSpec header(w, h, channels, type);
    header.attribute("oiio:UnassociatedAlpha", 1);
    // Only these fields are taken over. Size, channel count and sample type stay as passed in the
    // arguments, so they keep matching the length of the samples.
    if (extra) {
        header.extra_attribs = extra->extra_attribs;
        header.x = extra->x;
        header.y = extra->y;
        header.full_x = extra->full_x;
        header.full_y = extra->full_y;
        header.full_width = extra->full_width;
        header.full_height = extra->full_height;
        // An empty list means the caller did not care, and the default names the constructor chose
        // for this channel count stay.
        if (!extra->channelnames.empty()) header.channelnames = extra->channelnames;
        header.alpha_channel = extra->alpha_channel;
        // Set a second time because assigning extra_attribs above replaced the whole attribute
        // list, including the first setting. Without it OpenImageIO would take the samples as
        // premultiplied and could divide colour by alpha while writing.
        header.attribute("oiio:UnassociatedAlpha", 1);
    }
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->open(path, header)) << out->geterror();
    ASSERT_TRUE(out->write_image(OIIO::BaseTypeFromC<T>::value, samples.data()));
    ASSERT_TRUE(out->close());
}

// Reads a file's samples with OpenImageIO directly, in the file's own order and type.
template <typename T>
std::vector<T> readRaw(std::string const& path, OIIO::ImageSpec* headerOut = nullptr) {
    // The request has to be passed in when the file is opened. Otherwise OpenImageIO multiplies
    // colour by alpha for formats that store it unassociated, and the samples would no longer be
    // the stored ones.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    EXPECT_TRUE(in) << OIIO::geterror();
    // gtest's ASSERT macros need a void function, so failures here are recorded with EXPECT and an
    // empty vector is returned. Callers that index the result should check the header or the size
    // first.
    if (!in) return {};
    OIIO::ImageSpec const header = in->spec();
    // Each factor is widened before multiplying, so the product is not computed in int. The
    // samples are interleaved: channel c of column x in row y is at (y * width + x) * nchannels +
    // c.
    std::vector<T> samples(static_cast<std::size_t>(header.width) *
                           static_cast<std::size_t>(header.height) *
                           static_cast<std::size_t>(header.nchannels));
    EXPECT_TRUE(
        in->read_image(0, 0, 0, header.nchannels, OIIO::BaseTypeFromC<T>::value, samples.data()));
    if (headerOut) *headerOut = header;
    return samples;
}

// Builds a picture whose values depend on position, so that shifted or flipped pixels show up. The
// rectangle is half-open: x2 and y2 are not filled. Pixel (2, 1) gets 0.2, 0.25, -0.48 and 0.75.
// Blue is negative near the origin, which integer formats cannot hold, so exact comparisons of
// this picture need a float file. Alpha is 0.75 even for AlphaState::opaque, and the display
// window equals the bounds until the caller changes it.
ImageFile gradient(Rect bounds, AlphaState alpha) {
    ImageFile file;
    file.pixels = FloatImage::filled(bounds);
    file.displayWindow = bounds;
    file.alpha = alpha;
    for (std::int32_t y = bounds.y1; y < bounds.y2; ++y)
        for (std::int32_t x = bounds.x1; x < bounds.x2; ++x)
            file.pixels.at(x, y) =
                Pixel{0.1f * static_cast<float>(x), 0.25f * static_cast<float>(y),
                      -0.5f + 0.01f * static_cast<float>(x * y), 0.75f};
    return file;
}

// The expected code is the value clamped to 0..1, times maxCode, rounded to nearest with halves
// going up. NaN has its own row because it compares false with both limits, so a plain pair of
// comparisons could let it through to the integer conversion.
TEST(QuantiseTest, RoundsToTheNearestCodeAndClampsEverythingElse) {
    struct Case {
        float value;
        std::uint32_t maxCode;
        std::uint32_t code;
    };
    Case const cases[] = {
        {0.0f, 255, 0},
        {-3.0f, 255, 0},
        {std::numeric_limits<float>::quiet_NaN(), 255, 0},
        {std::numeric_limits<float>::infinity(), 255, 255},
        {-std::numeric_limits<float>::infinity(), 255, 0},
        {1.0f, 255, 255},
        {7.0f, 65535, 65535},
        {0.5f, 255, 128},         // 127.5 rounds up
        {0.2f, 255, 51},          // 51.000001
        {0.49f / 255.0f, 255, 0}, // 0.49 of a code
        {0.51f / 255.0f, 255, 1}, // 0.51 of a code
        {254.49f / 255.0f, 255, 254},
        {0.5f, 65535, 32768}, // 32767.5 rounds up
        {512.0f / 1023.0f, 1023, 512},
    };
    for (Case const& c : cases)
        EXPECT_EQ(quantise(c.value, c.maxCode), c.code) << c.value << " of " << c.maxCode;
}

// Extensions are matched without regard to case, and an unknown or absent one throws instead of
// falling back to a default format.
TEST(FormatTest, ExtensionsChooseTheFormatAndTheDefaultDepth) {
    EXPECT_EQ(formatForPath("a/b.EXR"), FileFormat::openexr);
    EXPECT_EQ(formatForPath("x.tiff"), FileFormat::tiff);
    EXPECT_EQ(formatForPath("x.tif"), FileFormat::tiff);
    EXPECT_EQ(formatForPath("x.Jpeg"), FileFormat::jpeg);
    EXPECT_EQ(formatForPath("x.dpx"), FileFormat::dpx);
    EXPECT_THROW(formatForPath("x.gif"), ImageIoError);
    EXPECT_THROW(formatForPath("noextension"), ImageIoError);
    // The second argument is a wish that the format may override: EXR keeps half but turns uint8
    // into float32, PNG turns float32 into uint16, and JPEG ends at uint8. With no wish at all
    // TIFF gives uint16.
    EXPECT_EQ(defaultSampleType(FileFormat::openexr, SampleType::half), SampleType::half);
    EXPECT_EQ(defaultSampleType(FileFormat::openexr, SampleType::uint8), SampleType::float32);
    EXPECT_EQ(defaultSampleType(FileFormat::png, SampleType::float32), SampleType::uint16);
    EXPECT_EQ(defaultSampleType(FileFormat::tiff, std::nullopt), SampleType::uint16);
    EXPECT_EQ(defaultSampleType(FileFormat::jpeg, SampleType::float32), SampleType::uint8);
    EXPECT_FALSE(supports(FileFormat::jpeg, SampleType::uint16));
    EXPECT_FALSE(supports(FileFormat::png, SampleType::half));
}

TEST(ImageIoTest, FloatExrRoundTripKeepsEveryBitAndBothWindows) {
    ScratchFolder folder;
    // The data window overhangs the display window set on the next line: 3 columns on the left, 1
    // on the right and 2 rows at the top, while its lowest row is y = 5. Code that clipped to the
    // display or assumed an origin of zero would fail here.
    ImageFile file = gradient(Rect{-3, 5, 9, 12}, AlphaState::premultiplied);
    file.displayWindow = Rect{0, 0, 8, 10};
    // Infinity and 1e30 both lie outside the range of half, whose largest finite value is 65504,
    // so they survive only if the file really stores 32-bit floats.
    file.pixels.at(0, 6).r = std::numeric_limits<float>::infinity();
    file.pixels.at(1, 6).g = 1.0e30f;
    std::string const path = folder.file("round.exr");
    writeImage(path, file);
    ImageFile const back = readImage(path);
    EXPECT_EQ(edges(back.pixels.bounds), edges(file.pixels.bounds));
    EXPECT_EQ(edges(back.displayWindow), edges(file.displayWindow));
    EXPECT_EQ(back.alpha, AlphaState::premultiplied);
    EXPECT_EQ(back.sampleType, SampleType::float32);
    ASSERT_EQ(back.pixels.pixels.size(), file.pixels.pixels.size());
    // Compared bit for bit, with no tolerance, since a float file has no reason to round anything.
    for (std::size_t i = 0; i < file.pixels.pixels.size(); ++i)
        EXPECT_TRUE(sameBits(back.pixels.pixels[i], file.pixels.pixels[i])) << i;
}

TEST(ImageIoTest, HostRowsRunUpwardsAgainstTheFileRowOrder) {
    // Display window (0, 0)-(4, 3); the data window is the whole display. The file's first
    // row is the top of the picture, the host's top row y = 2.
    ScratchFolder folder;
    ImageFile file = gradient(Rect{0, 0, 4, 3}, AlphaState::opaque);
    std::string const path = folder.file("rows.exr");
    writeImage(path, file);
    OIIO::ImageSpec header;
    std::vector<float> const raw = readRaw<float>(path, &header);
    // An opaque picture is written without alpha, although gradient filled in 0.75. The indices
    // below count three samples a pixel, so a different channel count must stop the test here.
    ASSERT_EQ(header.nchannels, 3);
    EXPECT_EQ(raw[1], file.pixels.at(0, 2).g); // first file row is host row 2
    // Skips two file rows of 4 pixels with 3 channels and takes green: index 25. Green is 0.25 *
    // y, so the first file row holds 0.5 and this last one 0.
    EXPECT_EQ(raw[static_cast<std::size_t>(2 * 4 * 3 + 1)], file.pixels.at(0, 0).g);

    // A data window that covers only the bottom two host rows sits at the bottom of the file.
    ImageFile part = gradient(Rect{1, 0, 3, 2}, AlphaState::opaque);
    // The display keeps 3 rows while the data has 2, so the position within the file has to be
    // worked out from the display's top edge and not from the data alone.
    part.displayWindow = Rect{0, 0, 4, 3};
    writeImage(path, part);
    readRaw<float>(path, &header);
    EXPECT_EQ(header.x, 1);
    // The file counts rows down from the top of the display: display y2 minus data y2, 3 - 2 = 1.
    // One empty row lies above the data.
    EXPECT_EQ(header.y, 1);
    EXPECT_EQ(header.height, 2);
    EXPECT_EQ(header.full_height, 3);
}

TEST(ImageIoTest, HalfExrClampsOverflowToTheLargestHalf) {
    ScratchFolder folder;
    ImageFile file = gradient(Rect{0, 0, 2, 1}, AlphaState::opaque);
    // A plain conversion to half would turn ±1e6 into infinities; the writer must stop at ±65504.
    // The 0.5 is exact in half and shows that ordinary values pass unchanged.
    file.pixels.at(0, 0) = Pixel{1.0e6f, -1.0e6f, 0.5f, 1.0f};
    std::string const path = folder.file("half.exr");
    writeImage(path, file, SampleType::half);
    ImageFile const back = readImage(path);
    EXPECT_EQ(back.sampleType, SampleType::half);
    EXPECT_EQ(back.pixels.at(0, 0).r, 65504.0f);
    EXPECT_EQ(back.pixels.at(0, 0).g, -65504.0f);
    EXPECT_EQ(back.pixels.at(0, 0).b, 0.5f);
}

TEST(ImageIoTest, EightBitPngStoresRoundedCodes) {
    ScratchFolder folder;
    ImageFile file;
    file.pixels = FloatImage::filled(Rect{0, 0, 3, 1});
    file.displayWindow = file.pixels.bounds;
    file.pixels.at(0, 0) = Pixel{0.5f, 0.2f, -1.0f, 1.0f};
    file.pixels.at(1, 0) =
        Pixel{std::numeric_limits<float>::quiet_NaN(), 2.0f, 0.51f / 255.0f, 1.0f};
    file.pixels.at(2, 0) = Pixel{254.49f / 255.0f, 1.0f, 0.49f / 255.0f, 1.0f};
    std::string const path = folder.file("codes.png");
    writeImage(path, file, SampleType::uint8);
    OIIO::ImageSpec header;
    std::vector<std::uint8_t> const codes = readRaw<std::uint8_t>(path, &header);
    ASSERT_EQ(header.nchannels, 3);
    // Pixel by pixel, three codes each. The first is 127.5 rounded up, 0.2 * 255 = 51, and -1
    // clamped to 0. The second is NaN as 0, 2.0 clamped to 255, and 0.51 of a code as 1. The third
    // is 254.49 as 254, then 255, and 0.49 of a code as 0.
    std::vector<std::uint8_t> const expected{128, 51, 0, 0, 255, 1, 254, 255, 0};
    EXPECT_EQ(codes, expected);
    ImageFile const back = readImage(path);
    // Reading gives the stored code over 255, not the 0.5 that was written. Alpha comes back as 1
    // because the file has no alpha channel.
    EXPECT_EQ(back.pixels.at(0, 0).r, 128.0f / 255.0f);
    EXPECT_EQ(back.pixels.at(0, 0).a, 1.0f);
    EXPECT_EQ(back.alpha, AlphaState::opaque);
}

TEST(ImageIoTest, SixteenBitTiffAndPngRoundTripEveryCode) {
    ScratchFolder folder;
    for (char const* name : {"deep.tif", "deep.png"}) {
        ImageFile file;
        file.pixels = FloatImage::filled(Rect{0, 0, 4, 2});
        file.displayWindow = file.pixels.bounds;
        file.alpha = AlphaState::unpremultiplied;
        // Steps of 4099 give the eight pixels red codes from 1 to 28694. Green takes seven times
        // the code and wraps to stay within 16 bits: at the fourth pixel 12298 * 7 = 86086 becomes
        // 20550. Blue runs down from the top of the range.
        std::uint32_t code = 1;
        for (Pixel& p : file.pixels.pixels) {
            p = Pixel{static_cast<float>(code) / 65535.0f,
                      static_cast<float>((code * 7) % 65536) / 65535.0f,
                      static_cast<float>(65535 - code) / 65535.0f, 16384.0f / 65535.0f};
            code += 4099;
        }
        writeImage(folder.file(name), file);
        ImageFile const back = readImage(folder.file(name));
        EXPECT_EQ(back.sampleType, SampleType::uint16) << name;
        EXPECT_EQ(back.alpha, AlphaState::unpremultiplied) << name;
        // Alpha is about a quarter, so multiplying colour by it and dividing again on the way
        // would disturb the low bits. Exact equality therefore also shows that unpremultiplied
        // colour was left alone.
        for (std::size_t i = 0; i < file.pixels.pixels.size(); ++i)
            EXPECT_TRUE(sameBits(back.pixels.pixels[i], file.pixels.pixels[i]))
                << name << " " << i << ": " << back.pixels.pixels[i].r << " "
                << back.pixels.pixels[i].a;
    }
}

TEST(ImageIoTest, UnassociatedPngAlphaIsKeptAsStored) {
    ScratchFolder folder;
    std::string const path = folder.file("alpha.png");
    // One pixel of colour 204/255 at alpha 128/255, stored unassociated as PNG requires.
    writeRaw<std::uint8_t>(path, 1, 1, 4, OIIO::TypeDesc::UINT8, {204, 204, 204, 128});
    ImageFile const file = readImage(path);
    EXPECT_EQ(file.alpha, AlphaState::unpremultiplied);
    // If the reader had premultiplied, red would be 204 * 128 / 255 = 102.4 codes, not 204. The
    // second write below would then store 102 or a value damaged by the division back.
    EXPECT_EQ(file.pixels.at(0, 0).r, 204.0f / 255.0f);
    EXPECT_EQ(file.pixels.at(0, 0).a, 128.0f / 255.0f);
    std::string const again = folder.file("again.png");
    writeImage(again, file, SampleType::uint8);
    EXPECT_EQ(readRaw<std::uint8_t>(again), (std::vector<std::uint8_t>{204, 204, 204, 128}));
}

TEST(ImageIoTest, ChannelLayoutsBecomeRgba) {
    ScratchFolder folder;
    std::string const grey = folder.file("grey.tif");
    writeRaw<float>(grey, 2, 1, 1, OIIO::TypeDesc::FLOAT, {0.25f, 3.0f});
    ImageFile const g = readImage(grey);
    EXPECT_EQ(g.alpha, AlphaState::opaque);
    // A single channel is copied to red, green and blue, and the absent alpha becomes 1. The 3.0
    // shows that float samples above 1 are not clamped on reading.
    EXPECT_TRUE(sameBits(g.pixels.at(0, 0), Pixel{0.25f, 0.25f, 0.25f, 1.0f}));
    EXPECT_TRUE(sameBits(g.pixels.at(1, 0), Pixel{3.0f, 3.0f, 3.0f, 1.0f}));

    std::string const rgb = folder.file("rgb.exr");
    writeRaw<float>(rgb, 1, 1, 3, OIIO::TypeDesc::FLOAT, {0.1f, 0.2f, 0.3f});
    EXPECT_TRUE(sameBits(readImage(rgb).pixels.at(0, 0), Pixel{0.1f, 0.2f, 0.3f, 1.0f}));

    std::string const greyAlpha = folder.file("ya.png");
    OIIO::ImageSpec names;
    // Naming the channels and marking the second as alpha tells OpenImageIO that this is grey with
    // alpha. Code 51 then reads as 51 / 255 = 0.2 in all three colours, and 255 as alpha 1.
    names.channelnames = {"Y", "A"};
    names.alpha_channel = 1;
    writeRaw<std::uint8_t>(greyAlpha, 1, 1, 2, OIIO::TypeDesc::UINT8, {51, 255}, &names);
    Pixel const ya = readImage(greyAlpha).pixels.at(0, 0);
    EXPECT_TRUE(sameBits(ya, Pixel{0.2f, 0.2f, 0.2f, 1.0f}))
        << ya.r << " " << ya.g << " " << ya.b << " " << ya.a;

    // Extra channels are skipped: colour comes from R, G, B by name, alpha from A.
    std::string const many = folder.file("many.exr");
    OIIO::ImageSpec layered;
    layered.channelnames = {"A", "B", "G", "R", "Z"};
    layered.alpha_channel = 0;
    writeRaw<float>(many, 1, 1, 5, OIIO::TypeDesc::FLOAT, {0.5f, 0.3f, 0.2f, 0.1f, 9.0f}, &layered);
    // The samples were stored in the order A, B, G, R, Z. Reading by position would give red 0.5
    // and alpha 0.1; reading by name gives red 0.1 and alpha 0.5, and the 9.0 in Z is dropped.
    EXPECT_TRUE(sameBits(readImage(many).pixels.at(0, 0), Pixel{0.1f, 0.2f, 0.3f, 0.5f}));
}

TEST(ImageIoTest, MetadataTravelsToAnotherFormatWithoutTheOldEncoding) {
    ScratchFolder folder;
    std::string const src = folder.file("tagged.exr");
    OIIO::ImageSpec extra;
    extra.attribute("Artist", "Night crew");
    extra.attribute("ImageDescription", "neon alley");
    // Compression describes how this EXR was packed, not the picture. It must be gone after
    // reading, or it would be handed to a TIFF writer with its own set of schemes.
    extra.attribute("compression", "piz");
    writeRaw<float>(src, 1, 1, 3, OIIO::TypeDesc::FLOAT, {0.1f, 0.2f, 0.3f}, &extra);
    ImageFile const file = readImage(src);
    EXPECT_EQ(file.metadata.getString("Artist"), "Night crew");
    EXPECT_FALSE(file.metadata.contains("compression"));

    std::string const dst = folder.file("tagged.tif");
    writeImage(dst, file);
    auto in = OIIO::ImageInput::open(dst);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().get_string_attribute("Artist"), "Night crew");
    EXPECT_EQ(in->spec().get_string_attribute("ImageDescription"), "neon alley");
    // The source had no Software tag; the writer adds its own name beside the tags it carried
    // over.
    EXPECT_EQ(in->spec().get_string_attribute("Software"), "corvane-render");
}

TEST(ImageIoTest, PixelAspectIsReadAndWritten) {
    ScratchFolder folder;
    ImageFile file = gradient(Rect{0, 0, 2, 2}, AlphaState::opaque);
    file.pixelAspect = 2.0f;
    writeImage(folder.file("wide.exr"), file);
    EXPECT_EQ(readImage(folder.file("wide.exr")).pixelAspect, 2.0f);
}

TEST(ImageIoTest, TenBitDpxRoundTripsEveryCodeItStores) {
    ScratchFolder folder;
    ImageFile file;
    file.pixels = FloatImage::filled(Rect{0, 0, 4, 1});
    file.displayWindow = file.pixels.bounds;
    // Four pixels of three codes. Both ends of the range and their neighbours are included, where
    // an off-by-one in the scaling would show.
    std::uint32_t const codes[] = {0, 1, 64, 512, 940, 1022, 1023, 333, 777, 100, 5, 1000};
    for (std::size_t i = 0; i < 4; ++i)
        file.pixels.pixels[i] = Pixel{static_cast<float>(codes[3 * i]) / 1023.0f,
                                      static_cast<float>(codes[3 * i + 1]) / 1023.0f,
                                      static_cast<float>(codes[3 * i + 2]) / 1023.0f, 1.0f};
    std::string const path = folder.file("scan.dpx");
    writeImage(path, file);
    ImageFile const back = readImage(path);
    EXPECT_EQ(back.sampleType, SampleType::uint10);
    for (std::size_t i = 0; i < 4; ++i) {
        Pixel const p = back.pixels.pixels[i];
        // Compared as codes and not as floats, because what matters is that the value read rounds
        // to the same 10-bit code, not that decoding gives exactly the same float.
        EXPECT_EQ(quantise(p.r, 1023), codes[3 * i]);
        EXPECT_EQ(quantise(p.g, 1023), codes[3 * i + 1]);
        EXPECT_EQ(quantise(p.b, 1023), codes[3 * i + 2]);
    }
}

TEST(ImageIoTest, ThirtyTwoBitIntegerTiffsAreTheSamePictureAsInEightBits) {
    // Eight-bit codes k, and the same picture in 32 bits: k * 16843009 (= k * (2^32 - 1) / 255
    // exactly) unsigned, round(k / 255 * (2^31 - 1)) signed. All three are integer files of
    // the same values k / 255, to single precision.
    ScratchFolder folder;
    std::vector<std::uint8_t> const codes{0, 1, 51, 128, 200, 254, 255, 17, 99};
    std::vector<std::uint32_t> unsignedCodes;
    std::vector<std::int32_t> signedCodes;
    for (std::uint8_t k : codes) {
        // The factor repeats the byte four times: 51 becomes 858993459, which is 0x33333333, and
        // 255 becomes 4294967295, the largest unsigned value.
        unsignedCodes.push_back(std::uint32_t{k} * 16843009u);
        signedCodes.push_back(
            static_cast<std::int32_t>(std::llround(double(k) / 255.0 * 2147483647.0)));
    }
    writeRaw(folder.file("eight.tif"), 3, 1, 3, OIIO::TypeDesc::UINT8, codes);
    writeRaw(folder.file("unsigned.tif"), 3, 1, 3, OIIO::TypeDesc::UINT32, unsignedCodes);
    writeRaw(folder.file("signed.tif"), 3, 1, 3, OIIO::TypeDesc::INT32, signedCodes);
    for (char const* name : {"eight.tif", "unsigned.tif", "signed.tif"}) {
        ImageFile const file = readImage(folder.file(name));
        // Both 32-bit files are reported as uint16 and only the 8-bit one, picked by its first
        // letter, as uint8. readHeader has to give the same answer as readImage without decoding
        // pixels.
        EXPECT_EQ(file.sampleType, name[0] == 'e' ? SampleType::uint8 : SampleType::uint16) << name;
        EXPECT_EQ(readHeader(folder.file(name)).sampleType, file.sampleType) << name;
        for (std::size_t i = 0; i < 3; ++i) {
            Pixel const p = file.pixels.pixels[i];
            float const got[3] = {p.r, p.g, p.b};
            for (std::size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], double(codes[3 * i + c]) / 255.0, 2e-7)
                    << name << " pixel " << i << " channel " << c;
        }
    }
    // The tool reads all three by the integer files' convention: the same scene-linear values.
    std::vector<FloatImage> rendered;
    for (char const* name : {"eight", "unsigned", "signed"}) {
        std::string const out = folder.file(std::string(name) + ".exr");
        testing::ToolResult const r =
            testing::runProgram(CORVANE_RENDER_PATH,
                                {"--bundle", CORVANE_BUNDLE_PATH, "--quiet", "--set", "mix=0",
                                 folder.file(std::string(name) + ".tif"), out},
                                folder.path().string());
        // Stops before reading an output that a failed run may not have written, and shows the
        // program's error text.
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
        rendered.push_back(readImage(out).pixels);
    }
    // The 8-bit rendering at index 0 is the reference for the other two.
    for (std::size_t f = 1; f < rendered.size(); ++f)
        for (std::size_t i = 0; i < rendered[0].pixels.size(); ++i) {
            Pixel const& a = rendered[0].pixels[i];
            Pixel const& b = rendered[f].pixels[i];
            EXPECT_NEAR(b.r, a.r, 1e-6) << f << " pixel " << i;
            EXPECT_NEAR(b.g, a.g, 1e-6) << f << " pixel " << i;
            EXPECT_NEAR(b.b, a.b, 1e-6) << f << " pixel " << i;
        }
}

TEST(ImageIoTest, MissingAndCorruptFilesFailWithTheirName) {
    ScratchFolder folder;
    std::string const missing = folder.file("nothing.exr");
    try {
        readImage(missing);
        FAIL() << "read a missing file";
    } catch (ImageIoError const& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("no such file"), std::string::npos) << e.what();
    }
    std::string const corrupt = folder.file("corrupt.exr");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before readImage opens it.
    std::ofstream(corrupt) << "this is not an image at all";
    EXPECT_THROW(readImage(corrupt), ImageIoError);

    // A valid header with its pixel data cut away.
    std::string const truncated = folder.file("cut.exr");
    writeImage(truncated, gradient(Rect{0, 0, 64, 64}, AlphaState::opaque));
    std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);
    EXPECT_THROW(readImage(truncated), ImageIoError);
}

TEST(ImageIoTest, FilesThatEndEarlyFailEvenWhenTheReaderOnlyWarns) {
    // OpenImageIO fills a JPEG that ends early with grey, and a TIFF's missing strips, and says
    // so only in a warning; it fills a short DPX with black without a word. All must fail like
    // a short EXR. (A short PNG fails in the reader itself, which then leaks a message under
    // LeakSanitizer, so it is not among them.)
    ScratchFolder folder;
    ImageFile const noisy = testing::noisyFrame(128, 128, 12345u);
    for (char const* name : {"cut.jpg", "cut.dpx", "cut.tif"}) {
        std::string const path = folder.file(name);
        writeImage(path, noisy);
        // The whole file must read first; otherwise the refusal below could come from something
        // other than the cut.
        EXPECT_NO_THROW(readImage(path)) << name;
        // Keeps three fifths of the file. Multiplying before dividing avoids losing the fraction
        // in integer arithmetic.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) * 3 / 5);
        try {
            readImage(path);
            // ADD_FAILURE records the fault and goes on, so the remaining formats are still tried;
            // FAIL would leave the test.
            ADD_FAILURE() << name << " read without a complaint";
        } catch (ImageIoError const& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(ImageIoTest, RadianceHdrIsReadAsFloatAndNeverWritten) {
    ScratchFolder folder;
    std::string const path = folder.file("sky.hdr");
    // RGBE keeps 8 bits of mantissa: powers of two are exact.
    writeRaw<float>(path, 2, 1, 3, OIIO::TypeDesc::FLOAT, {0.25f, 1.0f, 8.0f, 64.0f, 0.5f, 2.0f});
    EXPECT_EQ(formatForPath(path), FileFormat::hdr);
    ImageFile const sky = readImage(path);
    EXPECT_EQ(sky.format, FileFormat::hdr);
    EXPECT_EQ(sky.sampleType, SampleType::float32);
    ASSERT_EQ(sky.pixels.pixels.size(), 2u);
    EXPECT_EQ(sky.pixels.pixels[0].b, 8.0f);
    EXPECT_EQ(sky.pixels.pixels[1].r, 64.0f);
    EXPECT_THROW(writeImage(folder.file("out.hdr"), sky), ImageIoError);
}

TEST(ImageIoTest, AFailedWriteLeavesTheFolderAsItWas) {
    ScratchFolder folder;
    std::string const path = folder.file("keep.png");
    ImageFile const file = gradient(Rect{0, 0, 2, 2}, AlphaState::opaque);
    writeImage(path, file);
    auto const before = std::filesystem::file_size(path);
    // Three different refusals: a sample type PNG lacks, a picture without pixels, and a folder
    // that does not exist. The first two aim at the existing file, which must keep its size, and
    // none may leave a partial or temporary file behind.
    EXPECT_THROW(writeImage(path, file, SampleType::half), ImageIoError);
    EXPECT_THROW(writeImage(path, ImageFile{}), ImageIoError);
    EXPECT_THROW(writeImage(folder.file("no/such/folder.png"), file), ImageIoError);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"keep.png"});
    EXPECT_EQ(std::filesystem::file_size(path), before);
}

TEST(ImageIoTest, AWriteReplacesAnExistingFileWithoutLeavingTemporaries) {
    ScratchFolder folder;
    std::string const path = folder.file("frame.exr");
    writeImage(path, gradient(Rect{0, 0, 2, 2}, AlphaState::opaque));
    // A different size from the first picture, so the bounds read back tell the new file from the
    // old one.
    ImageFile second = gradient(Rect{0, 0, 3, 3}, AlphaState::opaque);
    writeImage(path, second);
    EXPECT_EQ(edges(readImage(path).pixels.bounds), edges(Rect{0, 0, 3, 3}));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"frame.exr"});
}

TEST(ImageIoTest, AnOutputThatIsALinkOrAFolderIsNeverWrittenThrough) {
    ScratchFolder folder;
    std::string const victim = folder.file("victim.txt");
    std::ofstream(victim) << "keep me";
    std::filesystem::create_symlink(victim, folder.file("out.exr"));
    std::filesystem::create_directory(folder.file("dir.exr"));
    ImageFile const file = gradient(Rect{0, 0, 2, 2}, AlphaState::opaque);
    for (char const* name : {"out.exr", "dir.exr"}) {
        try {
            writeImage(folder.file(name), file);
            ADD_FAILURE() << name;
        } catch (ImageIoError const& e) {
            // Both names end in .exr, so the format is accepted and the refusal has to come from
            // what is already at the path.
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos)
                << e.what();
        }
    }
    // The link's target must be untouched and the link itself still a link: writing through it
    // would change the text, and replacing it by renaming would leave a regular file.
    EXPECT_EQ(testing::slurp(victim), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("out.exr")));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"dir.exr", "out.exr", "victim.txt"}));
}

TEST(ImageIoTest, OutputNamesUpToTheLengthLimitCanBeWritten) {
    ScratchFolder folder;
    // A temporary named after the output with a suffix added would exceed the limit and could not
    // be created, so this also restricts how the writer names its temporaries.
    std::string const name = std::string(251, 'n') + ".exr"; // 255 bytes, the most a name takes
    writeImage(folder.file(name), gradient(Rect{0, 0, 2, 2}, AlphaState::opaque));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{name});
}

// A 150-byte grey TIFF whose header claims 32768 x 32768 pixels of 8 bits.
std::vector<unsigned char> hugeTiffHeader() {
    std::vector<unsigned char> bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](unsigned v) {
        bytes.push_back(static_cast<unsigned char>(v & 0xFF));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    };
    // Lowest byte first, as the 'II' at the start of the file announces.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
    };
    struct Entry {
        unsigned tag;
        unsigned type; // 3 short, 4 long
        std::uint32_t value;
    };
    Entry const entries[] = {{256, 4, 32768}, {257, 4, 32768}, {258, 3, 8},
                             {259, 3, 1},     {262, 3, 1},     {273, 4, 150},
                             {277, 3, 1},     {278, 4, 32768}, {279, 4, 1u << 30}};
    // The entry count, then 12 bytes an entry and a 4-byte zero for no further directory: 8 + 2 +
    // 9 * 12 + 4 = 122 bytes, which the resize pads to 150.
    put16(9);
    for (Entry const& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        if (e.type == 3) {
            // A short takes the first two bytes of the four-byte value field. The other two are
            // filled so that each entry stays 12 bytes long and the next begins where a reader
            // expects it.
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);
    bytes.resize(150, 0);
    return bytes;
}

TEST(ImageIoTest, AHeaderClaimingMorePixelsThanThePluginRendersIsRefusedBeforeAllocating) {
    ScratchFolder folder;
    std::string const path = folder.file("huge.tif");
    std::vector<unsigned char> const bytes = hugeTiffHeader();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Both entry points are tried, since each must check the claimed size itself. Holding 2^30
    // pixels as four floats would take 16 GiB, while the file is only 150 bytes.
    for (int reader = 0; reader < 2; ++reader) {
        try {
            if (reader == 0)
                readHeader(path);
            else
                readImage(path);
            ADD_FAILURE() << "read a header of 2^30 pixels";
        } catch (ImageIoError const& e) {
            EXPECT_NE(std::string(e.what()).find("32768 x 32768 pixels of 1 channels are more "
                                                 "than the plug-in can render"),
                      std::string::npos)
                << e.what();
        }
    }
}

} // namespace
} // namespace corvane::tool
