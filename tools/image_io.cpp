#include "tools/image_io.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "base/finite.h"
#include "tools/file_output.h"
#include "tools/input_checks.h"
#include "tools/interrupts.h"
#include "tools/lower_case.h"
#include "tools/platform.h"
#include "tools/temporary_folders.h"
#include "tools/write_failure.h"

namespace corvane::tool {

// Attributes stay in OpenImageIO's own list type, so they pass from an input header to an output
// header with their types intact.
struct Metadata::Impl {
    OIIO::ParamValueList list;
};

Metadata::Metadata() : impl_(std::make_unique<Impl>()) {}
// Copies the list itself, so two Metadata objects never share attributes. Like the other methods
// it dereferences impl_ without a check, which relies on impl_ never being null.
Metadata::Metadata(Metadata const& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
Metadata& Metadata::operator=(Metadata const& other) {
    if (this != &other) *impl_ = *other.impl_;
    return *this;
}
// Swapping with a fresh Impl, instead of taking the pointer, leaves the moved-from object with an
// empty list that can still be used and copied.
Metadata::Metadata(Metadata&& other) noexcept : impl_(std::make_unique<Impl>()) {
    std::swap(impl_, other.impl_);
}
// The other object receives this one's old attributes; a self-move changes nothing.
Metadata& Metadata::operator=(Metadata&& other) noexcept {
    std::swap(impl_, other.impl_);
    return *this;
}
Metadata::~Metadata() = default;

// Setting a name that is already present replaces its value.
void Metadata::setString(std::string const& name, std::string const& value) {
    impl_->list.attribute(name, value);
}

// Values that are not strings come back as formatted text, so an integer attribute of 10 reads as
// "10".
std::optional<std::string> Metadata::getString(std::string const& name) const {
    auto const found = impl_->list.find(name);
    if (found == impl_->list.cend()) return std::nullopt;
    return found->get_string();
}

bool Metadata::contains(std::string const& name) const {
    return impl_->list.contains(name);
}

std::size_t Metadata::size() const {
    return impl_->list.size();
}

std::optional<std::vector<float>> Metadata::getFloats(std::string const& name) const {
    auto const found = impl_->list.find(name);
    // Nothing is converted here: integer, half or double attributes count as absent, because the
    // data is read as raw floats below.
    if (found == impl_->list.cend() || found->type().basetype != OIIO::TypeDesc::FLOAT)
        return std::nullopt;
    // Arrays and aggregates multiply: eight chromaticity floats stored as one float[8] give 1 * 8
    // * 1 = 8, and one 4 x 4 matrix gives 1 * 1 * 16 = 16.
    std::size_t const count = static_cast<std::size_t>(found->nvalues()) *
                              found->type().numelements() *
                              static_cast<std::size_t>(found->type().aggregate);
    float const* values = static_cast<float const*>(found->data());
    return std::vector<float>(values, values + count);
}

// Stores the vector as one value of type float[n], which getFloats reads back as n floats.
void Metadata::setFloats(std::string const& name, std::vector<float> const& values) {
    impl_->list.attribute(name,
                          OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, static_cast<int>(values.size())),
                          values.data());
}

std::optional<std::vector<std::uint8_t>> Metadata::getBytes(std::string const& name) const {
    auto const found = impl_->list.find(name);
    if (found == impl_->list.cend()) return std::nullopt;
    OIIO::TypeDesc const type = found->type();
    if (type.basetype != OIIO::TypeDesc::UINT8 && type.basetype != OIIO::TypeDesc::INT8)
        return std::nullopt;
    std::size_t const count = static_cast<std::size_t>(found->nvalues()) * type.numelements() *
                              static_cast<std::size_t>(type.aggregate);
    auto const* values = static_cast<std::uint8_t const*>(found->data());
    return std::vector<std::uint8_t>(values, values + count);
}

void Metadata::setBytes(std::string const& name, std::vector<std::uint8_t> const& values) {
    impl_->list.attribute(name,
                          OIIO::TypeDesc(OIIO::TypeDesc::UINT8, static_cast<int>(values.size())),
                          values.data());
}

void Metadata::setInt(std::string const& name, int value) {
    impl_->list.attribute(name, value);
}

void Metadata::remove(std::string const& name) {
    impl_->list.remove(name);
}

namespace {

char const* oiioFormatName(FileFormat format) {
    switch (format) {
    case FileFormat::openexr:
        return "openexr";
    case FileFormat::tiff:
        return "tiff";
    case FileFormat::png:
        return "png";
    case FileFormat::jpeg:
        return "jpeg";
    case FileFormat::dpx:
        return "dpx";
    case FileFormat::hdr:
        return "hdr";
    }
    return "openexr";
}

std::optional<FileFormat> formatFromOiioName(std::string const& name) {
    if (name == "openexr") return FileFormat::openexr;
    if (name == "tiff") return FileFormat::tiff;
    if (name == "png") return FileFormat::png;
    if (name == "jpeg") return FileFormat::jpeg;
    if (name == "dpx") return FileFormat::dpx;
    if (name == "hdr") return FileFormat::hdr;
    return std::nullopt;
}

SampleType sampleTypeOf(OIIO::ImageSpec const& header) {
    int const bits = header.get_int_attribute("oiio:BitsPerSample", 0);
    switch (header.format.basetype) {
    case OIIO::TypeDesc::UINT8:
    case OIIO::TypeDesc::INT8:
        return SampleType::uint8;
    case OIIO::TypeDesc::UINT16:
    case OIIO::TypeDesc::INT16:
        return bits == 10 ? SampleType::uint10 : SampleType::uint16;
    case OIIO::TypeDesc::UINT32:
    case OIIO::TypeDesc::INT32:
        // Integer samples wider than 16 bits are integers all the same: the widest integer
        // kind the tool names, read at their full precision (see readSamples).
        return SampleType::uint16;
    case OIIO::TypeDesc::HALF:
        return SampleType::half;
    default:
        return SampleType::float32;
    }
}

// Whether the file's samples are integers of 32 bits, which the reader normalises itself.
bool wideIntegers(OIIO::ImageSpec const& header) {
    return header.format.basetype == OIIO::TypeDesc::UINT32 ||
           header.format.basetype == OIIO::TypeDesc::INT32;
}

// Compares the whole name without regard to case, so a layer channel such as "diffuse.R" does not
// match "r". The options must be given in lower case.
bool isChannel(std::string const& name, std::initializer_list<char const*> options) {
    std::string const l = lowerCase(name);
    return std::any_of(options.begin(), options.end(), [&](char const* o) { return l == o; });
}

// Which file channel feeds R, G, B and A (-1: none).
struct ChannelMap {
    // The zeros let a one-channel file feed red, green and blue alike. An entry of -1 makes that
    // colour 0 when the samples are copied.
    std::array<int, 3> colour{0, 0, 0};
    int alpha = -1;
};

ChannelMap mapChannels(OIIO::ImageSpec const& header) {
    ChannelMap map;
    int const n = header.nchannels;
    // Gives the first channel whose name matches, or -1. The size test covers headers that name
    // fewer channels than they have.
    auto named = [&](std::initializer_list<char const*> options) {
        for (int c = 0; c < n; ++c)
            if (c < static_cast<int>(header.channelnames.size()) &&
                isChannel(header.channelnames[static_cast<std::size_t>(c)], options))
                return c;
        return -1;
    };
    // The channel marked as alpha in the header wins; names are only searched when there is no
    // valid mark.
    map.alpha = header.alpha_channel >= 0 && header.alpha_channel < n ? header.alpha_channel
                                                                      : named({"a", "alpha"});
    // A single channel is always shown as grey, even if it is marked or named as alpha, since
    // there would be no picture otherwise.
    if (n == 1) {
        map.alpha = -1;
        return map;
    }
    if (n == 2) {
        // With two channels the one that is not alpha is grey: alpha 1 gives grey 0, and alpha 0
        // gives grey 1. Without alpha the two become red and green, and blue is 0.
        if (map.alpha == 1 || map.alpha == 0) {
            int const grey = 1 - map.alpha;
            map.colour = {grey, grey, grey};
        } else {
            map.colour = {0, 1, -1};
        }
        return map;
    }
    // Names decide before positions, so channels stored as B, G, R map to {2, 1, 0}. All three
    // must be found, or the names are ignored.
    std::array<int, 3> const byName{named({"r", "red"}), named({"g", "green"}),
                                    named({"b", "blue"})};
    if (byName[0] >= 0 && byName[1] >= 0 && byName[2] >= 0) {
        map.colour = byName;
        return map;
    }
    // Otherwise the colours are taken in file order around the alpha channel: four unnamed
    // channels with alpha at 1 map to {0, 2, 3}.
    std::size_t next = 0;
    for (int c = 0; c < n && next < 3; ++c)
        if (c != map.alpha) map.colour[next++] = c;
    return map;
}

AlphaState alphaStateOf(OIIO::ImageSpec const& header, FileFormat format, ChannelMap const& map) {
    if (map.alpha < 0) return AlphaState::opaque;
    // OpenEXR colours are premultiplied by convention. For the other formats openChecked asks the
    // library not to convert, so the attribute tells how the samples arrive.
    if (format == FileFormat::openexr) return AlphaState::premultiplied;
    return header.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0 ? AlphaState::unpremultiplied
                                                                      : AlphaState::premultiplied;
}

// OpenEXR's y runs downwards. Flipping about the display window's centre keeps that window's
// edges in both grids: exr_y = 2 * display.y1 + displayHeight - 1 - host_y.
std::int64_t flipBase(Rect const& display) {
    // For a display window of y 0..100 the base is 100. A data window starting at file row 10 with
    // 20 rows then covers host y 100 - 10 - 20 = 70 up to 100 - 10 = 90.
    return 2 * std::int64_t{display.y1} + corvane::height(display);
}

// Keeps edges within a billion of zero, so that the difference of two of them is at most
// 2,000,000,000 and still fits in 32 bits.
std::int32_t checkedCoordinate(std::int64_t v, std::string const& path) {
    if (v < -1000000000 || v > 1000000000)
        throw ImageIoError("cannot read '" + path + "': image window out of range");
    return static_cast<std::int32_t>(v);
}

// Attributes that describe how the old file was stored rather than what it shows.
bool describesStorage(std::string const& name) {
    std::string const l = lowerCase(name);
    static char const* const exact[] = {
        "compression",
        "planarconfig",
        "orientation_applied",
        "openexr:linebuffered",
        "openexr:lineorder",
        "openexr:chunkcount",
        "openexr:roundingmode",
        "openexr:dwacompressionlevel",
        "jpeg:subsampling",
        "jpeg:progressive",
        "png:compressionlevel",
        "tiff:compression",
        "tiff:photometricinterpretation",
        "tiff:rowsperstrip",
        "tiff:planarconfig",
        "dpx:packing",
        "dpx:encoding",
        "dpx:bitdepth",
        "dpx:datasign",
        "dpx:endianness",
        "dpx:endoflinepadding",
        "dpx:endofimagepadding",
        "dpx:imagedescriptor",
        "pixelaspectratio",
        "software",
    };
    if (std::any_of(std::begin(exact), std::end(exact), [&](char const* e) { return l == e; }))
        return true;
    if (l.rfind("oiio:", 0) == 0) return l != "oiio:colorspace" && l != "oiio:gamma";
    return false;
}

OIIO::TypeDesc oiioType(SampleType type) {
    switch (type) {
    case SampleType::uint8:
        return OIIO::TypeDesc::UINT8;
    // 10-bit samples travel in 16-bit words; writeImage adds the bit depth as an attribute.
    case SampleType::uint10:
    case SampleType::uint16:
        return OIIO::TypeDesc::UINT16;
    case SampleType::half:
        return OIIO::TypeDesc::HALF;
    case SampleType::float32:
        return OIIO::TypeDesc::FLOAT;
    }
    return OIIO::TypeDesc::FLOAT;
}

std::uint32_t maxCodeOf(SampleType type) {
    switch (type) {
    case SampleType::uint8:
        return 255u;
    case SampleType::uint10:
        return 1023u;
    // Half and float land here too, but writeImage does not use the value for them.
    default:
        return 65535u;
    }
}

// zlib's level, and the row filter that suits it: none when the rows are stored, the cheap
// "up" filter for the fast levels, and libpng's own choice per row for the small-file levels.
void setPngCompression(OIIO::ImageSpec& header, int level) {
    int constexpr filterNone = 0x08;
    int constexpr filterUp = 0x20;
    int const clamped = std::clamp(level, 0, 9);
    header.attribute("png:compressionLevel", clamped);
    if (clamped == 0)
        header.attribute("png:filter", filterNone);
    else if (clamped <= 3)
        header.attribute("png:filter", filterUp);
}

// The picture with each colour multiplied by its alpha, or divided by it where alpha is not 0.
FloatImage withAlphaApplied(FloatImage const& source, bool multiply) {
    FloatImage copy = source;
    for (Pixel& p : copy.pixels) {
        if (multiply) {
            p.r *= p.a;
            p.g *= p.a;
            p.b *= p.a;
        } else if (p.a != 0.0f) {
            p.r /= p.a;
            p.g /= p.a;
            p.b /= p.a;
        }
    }
    return copy;
}

// Whether the file at `path` holds exactly the samples of `buffer` (`width` x `height` pixels
// of `channels` samples of `type`, laid out by the strides as the writer was given them).
bool readsBackAs(std::string const& path, int width, int height, int channels, OIIO::TypeDesc type,
                 void const* buffer, OIIO::stride_t xstride, OIIO::stride_t ystride) {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    if (!in) {
        OIIO::geterror();
        return false;
    }
    OIIO::ImageSpec const& spec = in->spec();
    if (spec.width != width || spec.height != height || spec.nchannels != channels) return false;
    std::size_t const sampleBytes = type.size();
    std::size_t const pixelBytes = sampleBytes * static_cast<std::size_t>(channels);
    std::vector<unsigned char> back(pixelBytes * static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
    bool const read = in->read_image(0, 0, 0, channels, type, back.data());
    in->geterror();
    if (!read) return false;
    OIIO::stride_t const xs =
        xstride == OIIO::AutoStride ? static_cast<OIIO::stride_t>(pixelBytes) : xstride;
    OIIO::stride_t const ys =
        ystride == OIIO::AutoStride ? xs * static_cast<OIIO::stride_t>(width) : ystride;
    auto const* source = static_cast<unsigned char const*>(buffer);
    unsigned char const* readBack = back.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, readBack += pixelBytes)
            if (std::memcmp(source + y * ys + x * xs, readBack, pixelBytes) != 0) return false;
    return true;
}

// A fresh temporary file beside `target`, in a private folder created exclusively under a
// random name that carries the host and process id (so that no planted file or link is ever
// written through, a leftover can be traced to its process, and the file's own short name fits
// whatever the output is called); removed with its folder unless the write is committed, and by
// an interrupt too.
struct TemporaryFile {
    std::string folder;
    std::string path;
    int slot = -1;
    bool committed = false;

    TemporaryFile(std::filesystem::path const& target, std::string const& shownPath) {
        std::filesystem::path const dir =
            target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
        std::string name(1, 'f');
        name += target.extension().string();
        folder = temporaryFolderTemplate(dir.string());
        if (!createTemporaryFolder(folder, name, slot))
            throw ImageIoError("cannot write '" + shownPath +
                               "': " + std::error_code(errno, std::generic_category()).message());
        path = folder + "/" + name;
    }
    TemporaryFile(TemporaryFile const&) = delete;
    TemporaryFile& operator=(TemporaryFile const&) = delete;
    ~TemporaryFile() {
        std::error_code ignored;
        if (!committed) std::filesystem::remove(path, ignored);
        std::filesystem::remove(folder, ignored);
        forgetTemporary(slot);
    }
};

// All samples of the first picture as floats, rows top-down. Integer samples become
// code / maximum code, computed here rather than by the reader so that every code maps to the
// correctly rounded quotient; 10-bit samples arrive spread over 16 bits and are narrowed first.
std::vector<float> readSamples(OIIO::ImageInput& in, SampleType type, std::size_t count,
                               std::string const& path) {
    OIIO::ImageSpec const& header = in.spec();
    auto fail = [&]() {
        std::string reason = in.geterror();
        if (reason.empty()) reason = "corrupt or truncated pixel data";
        throw ImageIoError("cannot read '" + path + "': " + reason);
    };
    std::vector<float> samples(count);
    if (wideIntegers(header)) {
        // 32-bit codes become code / maximum code as the reader computes it (signed codes
        // over the largest positive code), in single precision.
        if (!in.read_image(0, 0, 0, header.nchannels, OIIO::TypeDesc::FLOAT, samples.data()))
            fail();
    } else if (type == SampleType::uint8) {
        std::vector<std::uint8_t> codes(count);
        if (!in.read_image(0, 0, 0, header.nchannels, OIIO::TypeDesc::UINT8, codes.data())) fail();
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = static_cast<float>(codes[i]) / 255.0f;
    } else if (type == SampleType::uint16 || type == SampleType::uint10) {
        std::vector<std::uint16_t> codes(count);
        if (!in.read_image(0, 0, 0, header.nchannels, OIIO::TypeDesc::UINT16, codes.data())) fail();
        for (std::size_t i = 0; i < count; ++i) {
            if (type == SampleType::uint16) {
                samples[i] = static_cast<float>(codes[i]) / 65535.0f;
            } else {
                std::uint32_t const code = (std::uint32_t{codes[i]} * 1023u + 32767u) / 65535u;
                samples[i] = static_cast<float>(code) / 1023.0f;
            }
        }
    } else if (!in.read_image(0, 0, 0, header.nchannels, OIIO::TypeDesc::FLOAT, samples.data())) {
        fail();
    }
    return samples;
}

} // namespace

FileFormat formatForPath(std::string const& path) {
    std::string const ext = lowerCase(std::filesystem::path(path).extension().string());
    if (ext == ".exr") return FileFormat::openexr;
    if (ext == ".tif" || ext == ".tiff") return FileFormat::tiff;
    if (ext == ".png") return FileFormat::png;
    if (ext == ".jpg" || ext == ".jpeg") return FileFormat::jpeg;
    if (ext == ".dpx") return FileFormat::dpx;
    if (ext == ".hdr") return FileFormat::hdr;
    throw ImageIoError("unsupported file type '" + (ext.empty() ? std::string("(none)") : ext) +
                       "' for '" + path +
                       "'; use .exr, .tif, .tiff, .png, .jpg, .jpeg, .dpx (or .hdr to read)");
}

SampleType defaultSampleType(FileFormat format, std::optional<SampleType> inputType) {
    switch (format) {
    case FileFormat::openexr:
        return inputType == SampleType::half ? SampleType::half : SampleType::float32;
    case FileFormat::tiff:
    case FileFormat::png:
        return SampleType::uint16;
    case FileFormat::jpeg:
        return SampleType::uint8;
    case FileFormat::dpx:
        return SampleType::uint10;
    case FileFormat::hdr:
        return SampleType::float32;
    }
    return SampleType::float32;
}

bool supports(FileFormat format, SampleType type) {
    switch (format) {
    case FileFormat::openexr:
        return type == SampleType::half || type == SampleType::float32;
    case FileFormat::tiff:
        return type == SampleType::uint8 || type == SampleType::uint16 ||
               type == SampleType::float32;
    case FileFormat::png:
        return type == SampleType::uint8 || type == SampleType::uint16;
    case FileFormat::jpeg:
        return type == SampleType::uint8;
    case FileFormat::dpx:
        return type == SampleType::uint8 || type == SampleType::uint10 ||
               type == SampleType::uint16;
    case FileFormat::hdr:
        return false;
    }
    return false;
}

std::uint32_t quantise(float value, std::uint32_t maxCode) noexcept {
    // Written as a negated comparison so that NaN, for which every comparison is false, also
    // becomes 0.
    if (!(value > 0.0f)) return 0u;
    if (value >= 1.0f) return maxCode;
    // Double keeps the product accurate for 16-bit codes, where float would round it. Halves go
    // up: 0.5 with a maximum of 255 gives 127.5, then floor(128.0) = 128.
    double const scaled = static_cast<double>(value) * maxCode;
    return std::min(maxCode, static_cast<std::uint32_t>(std::floor(scaled + 0.5)));
}

// These strings appear in messages and are also the names parseSampleType accepts, so a change
// here changes what callers can pass in.
char const* sampleTypeName(SampleType type) noexcept {
    switch (type) {
    case SampleType::uint8:
        return "8";
    case SampleType::uint10:
        return "10";
    case SampleType::uint16:
        return "16";
    case SampleType::half:
        return "half";
    case SampleType::float32:
        return "float";
    }
    return "float";
}

// Matches the names exactly: "half" is found, while "Half" or "32" gives nothing.
std::optional<SampleType> parseSampleType(std::string const& name) {
    for (SampleType t : {SampleType::uint8, SampleType::uint10, SampleType::uint16,
                         SampleType::half, SampleType::float32})
        if (name == sampleTypeName(t)) return t;
    return std::nullopt;
}

void configureImageIo(int threads) {
    if (threads <= 0) return;
    // OpenImageIO starts its shared pool on first use with as many threads as this variable
    // says (else one per processor), before "threads" can resize it; set here, the first call
    // starts no more threads than asked for.
    static bool const sized = [threads] {
        setEnvironment("OPENIMAGEIO_THREADS", std::to_string(threads));
        return true;
    }();
    (void)sized;
    OIIO::attribute("threads", threads);
    OIIO::attribute("exr_threads", threads == 1 ? -1 : threads);
}

namespace {

// A big- or little-endian 32- or 16-bit field of a DPX header.
std::uint32_t dpxField(std::vector<unsigned char> const& h, std::size_t at, std::size_t bytes,
                       bool big) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v |= std::uint32_t{h[at + i]} << (8 * (big ? bytes - 1 - i : i));
    return v;
}

// OpenImageIO reads a DPX that ends early without a word and fills the rest black: the file
// must be as long as its header says (the file size it records, and its first image element's
// data: at least its samples tightly packed, unless run-length encoded).
void checkDpxLength(std::string const& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    std::vector<unsigned char> h(1024, 0);
    std::size_t const got = std::fread(h.data(), 1, h.size(), f);
    std::fseek(f, 0, SEEK_END);
    long const length = std::ftell(f);
    std::fclose(f);
    if (got < 820 || length < 0) return;
    bool const big = h[0] == 'S' && h[1] == 'D' && h[2] == 'P' && h[3] == 'X';
    if (!big && !(h[0] == 'X' && h[1] == 'P' && h[2] == 'D' && h[3] == 'S')) return;
    auto const size = static_cast<std::uint64_t>(length);
    std::uint64_t const recorded = dpxField(h, 16, 4, big);
    std::uint64_t const width = dpxField(h, 772, 4, big);
    std::uint64_t const height = dpxField(h, 776, 4, big);
    unsigned const descriptor = h[800];
    std::uint64_t const bits = h[803];
    std::uint32_t const encoding = dpxField(h, 806, 2, big);
    std::uint64_t const offset = dpxField(h, 808, 4, big);
    std::uint64_t const components = descriptor == 50   ? 3
                                     : descriptor == 51 ? 4
                                     : descriptor == 52 ? 4
                                     : descriptor < 10  ? 1
                                                        : 0;
    std::uint64_t needed = recorded;
    if (encoding == 0 && components > 0 && bits > 0 && bits <= 64 && width <= 65536 &&
        height <= 65536)
        needed = std::max(needed, offset + (width * height * components * bits + 7) / 8);
    if (size < needed)
        throw ImageIoError("cannot read '" + path + "': the file ends early (" +
                           std::to_string(size) + " of " + std::to_string(needed) + " bytes)");
}

// Opens `path` for reading and checks its shape and size before anything is allocated.
std::unique_ptr<OIIO::ImageInput> openChecked(std::string const& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw ImageIoError("cannot read '" + path + "': no such file");
    if (std::filesystem::is_directory(path, ec))
        throw ImageIoError("cannot read '" + path + "': it is a folder");
    formatForPath(path);

    // Before the readers allocate what a header claims.
    checkBeforeReading(path);
    checkDpxLength(path);
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    if (!in) {
        std::string reason = OIIO::geterror();
        if (reason.empty()) reason = "not a readable image";
        throw ImageIoError("cannot read '" + path + "': " + reason);
    }
    OIIO::ImageSpec const& header = in->spec();
    if (header.width <= 0 || header.height <= 0 || header.depth > 1 || header.nchannels <= 0 ||
        header.nchannels > 1024)
        throw ImageIoError("cannot read '" + path + "': unsupported image shape");
    if (header.deep)
        throw ImageIoError("cannot read '" + path + "': deep images are not supported");
    if (header.width > 32768 || header.height > 32768)
        throw ImageIoError("cannot read '" + path + "': larger than 32768 pixels");
    std::int64_t const pixels = std::int64_t{header.width} * header.height;
    if (pixels > maxImagePixels || pixels * header.nchannels > 4 * maxImagePixels)
        throw ImageIoError("cannot read '" + path + "': " + std::to_string(header.width) + " x " +
                           std::to_string(header.height) + " pixels of " +
                           std::to_string(header.nchannels) +
                           " channels are more than the plug-in can render (" +
                           std::to_string(maxImagePixels) + " pixels)");
    return in;
}

} // namespace

// Reads no samples. The size is that of the data window, and all attributes are kept, including
// the storage ones that readImage leaves out.
ImageHeader readHeader(std::string const& path) {
    auto in = openChecked(path);
    OIIO::ImageSpec const& spec = in->spec();
    ImageHeader header;
    header.format = formatFromOiioName(in->format_name()).value_or(formatForPath(path));
    header.sampleType = sampleTypeOf(spec);
    header.width = spec.width;
    header.height = spec.height;
    header.channels = spec.nchannels;
    for (OIIO::ParamValue const& pv : spec.extra_attribs)
        header.metadata.impl().list.push_back(pv);
    in->close();
    return header;
}

ImageFile readImage(std::string const& path) {
    auto in = openChecked(path);
    OIIO::ImageSpec const& header = in->spec();

    ImageFile file;
    file.format = formatFromOiioName(in->format_name()).value_or(formatForPath(path));
    file.sampleType = sampleTypeOf(header);
    file.pixelAspect = header.get_float_attribute("PixelAspectRatio", 1.0f);
    if (!isFinite(file.pixelAspect) || !(file.pixelAspect > 0.0f)) file.pixelAspect = 1.0f;

    int const fullWidth = header.full_width > 0 ? header.full_width : header.width;
    int const fullHeight = header.full_height > 0 ? header.full_height : header.height;
    int const fullX = header.full_width > 0 ? header.full_x : header.x;
    int const fullY = header.full_height > 0 ? header.full_y : header.y;
    file.displayWindow = Rect{checkedCoordinate(fullX, path), checkedCoordinate(fullY, path),
                              checkedCoordinate(std::int64_t{fullX} + fullWidth, path),
                              checkedCoordinate(std::int64_t{fullY} + fullHeight, path)};
    std::int64_t const base = flipBase(file.displayWindow);
    Rect const data{checkedCoordinate(header.x, path),
                    checkedCoordinate(base - header.y - header.height, path),
                    checkedCoordinate(std::int64_t{header.x} + header.width, path),
                    checkedCoordinate(base - header.y, path)};

    std::size_t const channels = static_cast<std::size_t>(header.nchannels);
    std::size_t const w = static_cast<std::size_t>(header.width);
    std::size_t const h = static_cast<std::size_t>(header.height);
    ChannelMap const map = mapChannels(header);
    file.alpha = alphaStateOf(header, file.format, map);

    // Float samples in R, G, B[, A] order are read once, straight into the picture, rows
    // flipped by a negative stride; alpha starts at 1 for files without it.
    bool const floats =
        file.sampleType == SampleType::half || file.sampleType == SampleType::float32;
    bool const direct = floats && channels >= 3 && map.colour == std::array<int, 3>{0, 1, 2} &&
                        (map.alpha < 0 || map.alpha == 3);
    if (direct) {
        file.pixels = FloatImage::filled(data, Pixel{0.0f, 0.0f, 0.0f, 1.0f});
        auto const rowBytes = static_cast<OIIO::stride_t>(w * sizeof(Pixel));
        Pixel* top = file.pixels.pixels.data() + (h - 1) * w;
        if (!in->read_image(0, 0, 0, map.alpha == 3 ? 4 : 3, OIIO::TypeDesc::FLOAT, &top->r,
                            static_cast<OIIO::stride_t>(sizeof(Pixel)), -rowBytes)) {
            std::string reason = in->geterror();
            if (reason.empty()) reason = "corrupt or truncated pixel data";
            throw ImageIoError("cannot read '" + path + "': " + reason);
        }
    } else {
        std::vector<float> raw = readSamples(*in, file.sampleType, w * h * channels, path);
        file.pixels = FloatImage::filled(data);
        for (std::size_t row = 0; row < h; ++row) {
            float const* src = raw.data() + row * w * channels;
            Pixel* dst = file.pixels.pixels.data() + (h - 1 - row) * w;
            for (std::size_t x = 0; x < w; ++x, src += channels) {
                auto channel = [&](int c) { return c >= 0 ? src[c] : 0.0f; };
                dst[x] = Pixel{channel(map.colour[0]), channel(map.colour[1]),
                               channel(map.colour[2]), map.alpha >= 0 ? src[map.alpha] : 1.0f};
            }
        }
    }

    // A reader may deliver the pixels and only warn that the file was damaged (a JPEG that ends
    // early is filled grey): any message it left fails the read.
    if (std::string const warning = in->geterror(); !warning.empty())
        throw ImageIoError("cannot read '" + path + "': " + warning);
    if (std::string const warning = OIIO::geterror(); !warning.empty())
        throw ImageIoError("cannot read '" + path + "': " + warning);

    for (OIIO::ParamValue const& pv : header.extra_attribs)
        if (!describesStorage(pv.name().string())) file.metadata.impl().list.push_back(pv);
    in->close();
    return file;
}

void writeImage(std::string const& path, ImageFile const& image, std::optional<SampleType> type,
                int pngCompression) {
    FileFormat const format = formatForPath(path);
    if (format == FileFormat::hdr)
        throw ImageIoError("cannot write '" + path +
                           "': Radiance HDR is read only; write .exr for float output");
    SampleType const sample = type.value_or(defaultSampleType(format, image.sampleType));
    if (!supports(format, sample))
        throw ImageIoError(std::string("cannot write '") + path + "': this format cannot store " +
                           sampleTypeName(sample) +
                           (sample == SampleType::half || sample == SampleType::float32
                                ? " samples"
                                : "-bit samples"));
    if (image.pixels.empty()) throw ImageIoError("cannot write '" + path + "': the image is empty");

    std::filesystem::path const target(path);
    std::error_code ec;
    std::filesystem::path const dir =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    if (!std::filesystem::is_directory(dir, ec))
        throw ImageIoError("cannot write '" + path + "': no folder '" + dir.string() + "'");

    // The output replaces a regular file or nothing: never a link, a folder or a device.
    struct stat existing;
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        throw ImageIoError("cannot write '" + path + "': it exists and is not a regular file");
    TemporaryFile temporary(target, path);
    // OpenImageIO 2.4's TIFF writer, given a file of the caller's, links an EXIF directory in
    // place of the picture's own (the file reads as having no picture): a TIFF is written by
    // name, every write checked by libtiff, and flushed and read back afterwards instead.
    bool const throughProxy = format != FileFormat::tiff;
    std::optional<FileOutput> file;
    if (throughProxy) file.emplace(temporary.path);
    auto out = OIIO::ImageOutput::create(oiioFormatName(format));
    if (!out) throw ImageIoError("cannot write '" + path + "': " + OIIO::geterror());

    bool const withAlpha = image.alpha != AlphaState::opaque && out->supports("alpha");
    // EXR colour is premultiplied, and DPX records no alpha state and is read as premultiplied:
    // unassociated colour is multiplied by its alpha for both. PNG colour is unassociated:
    // premultiplied colour is divided here, in float, before it is rounded to the file's codes
    // (OpenImageIO's own division comes after the rounding, a code off).
    bool const premultiply = withAlpha && image.alpha == AlphaState::unpremultiplied &&
                             (format == FileFormat::openexr || format == FileFormat::dpx);
    bool const unpremultiply =
        withAlpha && image.alpha == AlphaState::premultiplied && format == FileFormat::png;
    FloatImage const converted =
        premultiply || unpremultiply ? withAlphaApplied(image.pixels, premultiply) : FloatImage{};
    FloatImage const& pixels = premultiply || unpremultiply ? converted : image.pixels;
    bool const unassociated =
        withAlpha && (image.alpha == AlphaState::unpremultiplied || unpremultiply) && !premultiply;
    int const channels = withAlpha ? 4 : 3;
    int const w = static_cast<int>(pixels.width());
    int const h = static_cast<int>(pixels.height());
    OIIO::ImageSpec header(w, h, channels, oiioType(sample));
    header.channelnames = {"R", "G", "B"};
    if (withAlpha) header.channelnames.emplace_back("A");
    header.alpha_channel = withAlpha ? 3 : -1;

    bool const windows = out->supports("displaywindow") && out->supports("origin");
    Rect const display =
        windows && !isEmpty(image.displayWindow) ? image.displayWindow : pixels.bounds;
    std::int64_t const base = flipBase(display);
    if (windows) {
        header.x = pixels.bounds.x1;
        header.y = static_cast<int>(base - pixels.bounds.y2);
        header.full_x = display.x1;
        header.full_y = display.y1;
        header.full_width = static_cast<int>(corvane::width(display));
        header.full_height = static_cast<int>(corvane::height(display));
    }

    for (OIIO::ParamValue const& pv : image.metadata.impl().list)
        if (!describesStorage(pv.name().string())) header.extra_attribs.push_back(pv);
    header.attribute("Software", "corvane-render");
    if (image.pixelAspect != 1.0f) header.attribute("PixelAspectRatio", image.pixelAspect);
    if (unassociated) header.attribute("oiio:UnassociatedAlpha", 1);
    if (sample == SampleType::uint10) header.attribute("oiio:BitsPerSample", 10);
    if (format == FileFormat::openexr) header.attribute("compression", "zip");
    if (format == FileFormat::jpeg) header.attribute("Compression", "jpeg:95");
    if (format == FileFormat::png) setPngCompression(header, pngCompression);

    std::size_t const count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                              static_cast<std::size_t>(channels);
    auto sampleOf = [&](std::size_t row, std::size_t x, int c) {
        Pixel const& p =
            pixels
                .pixels[(static_cast<std::size_t>(h) - 1 - row) * static_cast<std::size_t>(w) + x];
        return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a;
    };
    std::vector<float> floats;
    std::vector<std::uint16_t> words;
    std::vector<std::uint8_t> bytes;
    void const* buffer = nullptr;
    OIIO::TypeDesc bufferType = OIIO::TypeDesc::FLOAT;
    OIIO::stride_t xstride = OIIO::AutoStride;
    OIIO::stride_t ystride = OIIO::AutoStride;
    bool const integer = sample != SampleType::half && sample != SampleType::float32;
    if (sample == SampleType::float32) {
        // Float samples go to the writer straight from the picture: its top row first, rows
        // flipped by a negative stride, the alpha channel skipped by the pixel stride.
        std::size_t const width = static_cast<std::size_t>(w);
        buffer = &pixels.pixels[(static_cast<std::size_t>(h) - 1) * width].r;
        xstride = static_cast<OIIO::stride_t>(sizeof(Pixel));
        ystride = -static_cast<OIIO::stride_t>(width * sizeof(Pixel));
    } else {
        std::uint32_t const maxCode = maxCodeOf(sample);
        if (integer && sample == SampleType::uint8) {
            bytes.resize(count);
            buffer = bytes.data();
            bufferType = OIIO::TypeDesc::UINT8;
        } else if (integer) {
            words.resize(count);
            buffer = words.data();
            bufferType = OIIO::TypeDesc::UINT16;
        } else {
            floats.resize(count);
            buffer = floats.data();
        }
        float constexpr halfMax = 65504.0f;
        std::size_t i = 0;
        for (std::size_t row = 0; row < static_cast<std::size_t>(h); ++row)
            for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x)
                for (int c = 0; c < channels; ++c, ++i) {
                    float const v = sampleOf(row, x, c);
                    if (sample == SampleType::uint8) {
                        bytes[i] = static_cast<std::uint8_t>(quantise(v, maxCode));
                    } else if (sample == SampleType::uint10) {
                        // Spread the 10-bit code over 16 bits so that taking the top ten bits
                        // gives the code back exactly.
                        std::uint32_t const code = quantise(v, maxCode);
                        words[i] = static_cast<std::uint16_t>((code << 6) | (code >> 4));
                    } else if (integer) {
                        words[i] = static_cast<std::uint16_t>(quantise(v, maxCode));
                    } else if (sample == SampleType::half && isFinite(v)) {
                        floats[i] = std::clamp(v, -halfMax, halfMax);
                    } else {
                        floats[i] = v;
                    }
                }
    }

    auto failed = [&](std::string const& reason) {
        return ImageIoError("cannot write '" + path +
                            "': " + writeFailureReason(reason, temporary.path, path, dir.string()));
    };
    // The writer writes through `file`, which never tells it of a failure (so that libjpeg
    // never ends the process): the disk's answer to every write, the flush and the close is
    // asked for once the writer is done. The writer records the output's own name (DPX keeps
    // it in its header).
    if (file && !out->set_ioproxy(&*file)) throw failed(out->geterror());
    bool const opened = out->open(file ? path : temporary.path, header);
    bool const written = opened && out->write_image(bufferType, buffer, xstride, ystride);
    std::string const writeError = opened && written ? std::string() : out->geterror();
    bool const closed = out->close();
    std::string const diskError = file ? file->finish() : std::string();
    if (!diskError.empty()) throw failed(diskError);
    if (!opened || !written || !closed)
        throw failed(writeError.empty() ? out->geterror() : writeError);
    if (!file) {
        if (std::string const flushError = flushToDisk(temporary.path); !flushError.empty())
            throw failed(flushError);
        if (!readsBackAs(temporary.path, w, h, channels, bufferType, buffer, xstride, ystride))
            throw failed("the file does not read back as written");
    }
    // A last check of the file itself, for a PNG or JPEG that would end without its end marker.
    if (!endsComplete(temporary.path, format)) throw failed("the file was cut short");
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        throw ImageIoError("cannot write '" + path + "': it exists and is not a regular file");
    std::filesystem::rename(temporary.path, target, ec);
    if (ec) throw ImageIoError("cannot write '" + path + "': " + ec.message());
    temporary.committed = true;
}

} // namespace corvane::tool
