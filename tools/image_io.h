// Reading and writing image files (OpenEXR, TIFF, PNG, JPEG, DPX) as float RGBA pictures in the
// host's pixel grid, with the file's windows, alpha state and metadata kept alongside.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/float_image.h"

namespace corvane::tool {

// A file could not be read or written; the text names the file and the reason.
class ImageIoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sample types a file can store. `uint10` is DPX's 10-bit packing.
enum class SampleType { uint8, uint10, uint16, half, float32 };

// How the colour channels relate to alpha.
enum class AlphaState { opaque, premultiplied, unpremultiplied };

// The file formats the tool reads and writes; Radiance HDR (RGBE) is read only.
enum class FileFormat { openexr, tiff, png, jpeg, dpx, hdr };

// The file's own attributes (camera data, colour space tags, time codes, ...), carried from an
// input to the outputs made from it. Values are kept exactly as the reader delivered them.
class Metadata {
public:
    Metadata();
    Metadata(Metadata const& other);
    Metadata& operator=(Metadata const& other);
    Metadata(Metadata&&) noexcept;
    Metadata& operator=(Metadata&&) noexcept;
    ~Metadata();

    // Adds or replaces a text attribute.
    void setString(std::string const& name, std::string const& value);
    // The attribute as text (numbers are formatted), or nothing when it is absent.
    std::optional<std::string> getString(std::string const& name) const;
    bool contains(std::string const& name) const;
    std::size_t size() const;
    // A float array attribute (an EXR's "chromaticities"), or nothing when it is absent or not
    // floats; and its setting and the removal of any attribute.
    std::optional<std::vector<float>> getFloats(std::string const& name) const;
    void setFloats(std::string const& name, std::vector<float> const& values);
    // A byte-array attribute (an embedded "ICCProfile"), or nothing when it is absent or not
    // bytes; its setting; and the setting of an integer attribute.
    std::optional<std::vector<std::uint8_t>> getBytes(std::string const& name) const;
    void setBytes(std::string const& name, std::vector<std::uint8_t> const& values);
    void setInt(std::string const& name, int value);
    void remove(std::string const& name);

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// One picture of a file. `pixels.bounds` is the data window in the host's grid; `displayWindow`
// is the file's display window (equal to the data window for formats without one); rows are
// flipped so that the display window keeps its edges and y runs upwards.
struct ImageFile {
    FloatImage pixels;
    Rect displayWindow;
    float pixelAspect = 1.0f;
    AlphaState alpha = AlphaState::opaque;
    SampleType sampleType = SampleType::float32;
    FileFormat format = FileFormat::openexr;
    Metadata metadata;
};

// What a file's header says, read without its pixels.
struct ImageHeader {
    FileFormat format = FileFormat::openexr;
    SampleType sampleType = SampleType::float32;
    int width = 0;
    int height = 0;
    int channels = 0;
    Metadata metadata; // every attribute, as the reader delivered it
};

// The most pixels a file may hold: the plug-in's own budget for one image.
inline constexpr std::int64_t maxImagePixels = std::int64_t{1} << 27;

// Opens the file and reads its header only. Throws ImageIoError for a missing or unreadable
// file, an unsupported shape, or more than `maxImagePixels` pixels (checked before any pixel
// memory is allocated).
ImageHeader readHeader(std::string const& path);

// The format named by the path's extension (case-insensitive: .exr, .tif, .tiff, .png, .jpg,
// .jpeg, .dpx, .hdr). Throws ImageIoError naming the supported extensions otherwise.
FileFormat formatForPath(std::string const& path);

// The sample type written when none is asked for: EXR keeps a half input half and is float
// otherwise; TIFF and PNG are 16-bit; JPEG 8-bit; DPX 10-bit.
SampleType defaultSampleType(FileFormat format, std::optional<SampleType> inputType);

// Whether `format` can store `type` (EXR: half, float; TIFF: 8, 16, float; PNG: 8, 16;
// JPEG: 8; DPX: 8, 10, 16; Radiance HDR, which is only read: nothing).
bool supports(FileFormat format, SampleType type);

// PNG's compression level when none is asked for: fast, at the cost of larger files.
inline constexpr int defaultPngCompression = 1;

// Reads the first picture of a file into float RGBA: RGB gains alpha 1, one channel becomes grey
// with alpha 1, grey plus alpha stays grey with its alpha; integer samples map to 0..1 exactly
// (code / maximum code; 32-bit codes, reported as 16-bit integers, in single precision as
// OpenImageIO normalises them). Unassociated alpha is kept as stored and reported as
// `unpremultiplied`; EXR alpha is premultiplied. Throws ImageIoError for a missing, unreadable,
// corrupt or truncated file, also when the reader only warns of it (a JPEG that ends early) or its
// header says more data than the file holds (a DPX).
ImageFile readImage(std::string const& path);

// Writes `image` in the format of the path's extension with `type` (or the default for the
// format and `image.sampleType`): integer samples are clamped to 0..1 and rounded to the nearest
// code (NaN writes 0); half clamps finite values to the largest finite half. Alpha is written
// when `image.alpha` is not opaque and the format stores it: EXR and DPX, read as
// premultiplied, are given premultiplied colour; PNG unassociated colour (premultiplied colour
// divided by alpha where it is not 0); TIFF either, as it records. The metadata is carried
// over with the attributes that describe the old file's encoding removed. The file is first
// written to a temporary file in the same folder, every write, its flush to the disk and its
// close checked (a TIFF's writes by libtiff, and the file read back), and renamed into place
// only when complete, so a failed write (a full disk, a file size limit) leaves any existing
// file untouched and no partial file behind. A PNG is deflated at zlib level `pngCompression`
// (0 stores, 9 is smallest and slowest). A failure names `path`, never the temporary file, and
// says when the disk is full. Throws ImageIoError.
void writeImage(std::string const& path, ImageFile const& image,
                std::optional<SampleType> type = std::nullopt,
                int pngCompression = defaultPngCompression);

// Integer code for a float sample: NaN and values <= 0 give 0, values >= 1 give `maxCode`,
// others round(v * maxCode) with halves rounded up. Pure.
std::uint32_t quantise(float value, std::uint32_t maxCode) noexcept;

// Text name of a sample type as used on the command line ("8", "10", "16", "half", "float"),
// and the reverse (nothing for an unknown name).
char const* sampleTypeName(SampleType type) noexcept;
std::optional<SampleType> parseSampleType(std::string const& name);

// Keeps OpenImageIO's own worker threads to `threads` (0: its default). Call before any I/O.
void configureImageIo(int threads);

} // namespace corvane::tool
