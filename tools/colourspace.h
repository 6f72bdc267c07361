// Which of the seven native colourspaces a file's pixels are in, which one an output file is
// written in, and the conversion between the two, with the encodings' own curves and matrices.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "tools/foreign_colourspace.h"
#include "tools/image_io.h"

namespace corvane::tool {

// A colourspace the seven native names cannot express. The text names the colourspace, where it
// was read, the seven names and the option that overrides the guess.
class ColourspaceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An encoding code 0 to 6 and how it was found ("from oiio:ColorSpace \"Linear\"", "by the
// convention of float OpenEXR", "as given"), for the note the tool prints. With `foreign` set the
// file is in that colourspace instead: its pixels are converted into linear Rec.2020 (the code is
// then lin_rec2020) before the render, and out of it after.
struct ColourspaceChoice {
    int code = 2;
    std::string reason;
    SharedForeign foreign{};
};

// The name the colourspace note gives a choice: the native name, or the foreign description.
std::string choiceName(ColourspaceChoice const& choice);

// The code a colourspace name stands for: the seven native names and the names OpenImageIO and
// common configurations use for the same encodings ("Linear", "scene_linear", "lin_srgb", "sRGB",
// "ACES - ACEScg", "Rec709", ...), compared without regard to case. Nothing for other names.
std::optional<int> encodingForName(std::string const& name);

// The code of an option's value; throws UsageError naming the seven names otherwise.
int encodingForOption(std::string const& name, std::string const& option);

// The native name of a code ("lin_rec709_srgb"), and the seven as one comma-separated list.
char const* nativeName(int code) noexcept;
std::string nativeNameList();

// The colourspace of a file, from its header: the oiio:ColorSpace attribute when it names a
// colourspace (generic linear names take their primaries from an EXR's chromaticities), else the
// chromaticities, else the format's convention: float and half EXR and float TIFF are
// lin_rec709_srgb, 8- and 16-bit PNG, JPEG and TIFF srgb_display, DPX rec1886_rec709_display.
// Chromaticities other than the native ones give a foreign choice. Throws ColourspaceError for
// anything else the seven names cannot express.
ColourspaceChoice inputColourspace(ImageHeader const& header, std::string const& path);

// Whether a file of `format` can say that it holds encoding `code`, in the tags that
// convertColourspace writes and inputColourspace reads: an EXR's colorInteropID, the ICC profile
// of a TIFF, PNG or JPEG, a DPX's transfer, colorimetric and description. A Radiance HDR says
// nothing and holds its convention only.
bool recordsColourspace(FileFormat format, int code);

// The colourspace an output is written in: `requested` when given; otherwise `input` when the
// output holds that kind of data (linear encodings need float samples, display encodings integer
// ones; the two log encodings go anywhere; a foreign colourspace the formats it `holds`) and the
// format can record it; otherwise the convention of the format and sample type, as for input
// files, with a reason that says why the input's was not kept.
ColourspaceChoice outputColourspace(FileFormat format, SampleType written,
                                    ColourspaceChoice const& input, std::optional<int> requested);

// Converts every pixel from encoding `from` into `to` through the working space, unpremultiplying
// around the curves when the alpha is premultiplied; values are not clipped and no tag changes.
// Nothing changes when `from` equals `to`.
void convertPixels(ImageFile& image, int from, int to);

// Converts every pixel from encoding `from` into `to` through the working space, unpremultiplying
// around the curves when the alpha is premultiplied; values are not clipped. Then tags the
// metadata with oiio:ColorSpace and as the output format's readers look for `to`: an EXR's
// colorInteropID and chromaticities (when they differ from those already carried), the ICC
// profile of `to` for TIFF, PNG and JPEG (and Exif's colour space: sRGB or uncalibrated), a
// DPX's transfer and colorimetric fields and, for the encodings DPX has no code for, the native
// name as its description; tags of other formats are removed. Nothing changes in the pixels when
// `from` equals `to`.
void convertColourspace(ImageFile& image, int from, int to, FileFormat outputFormat);

// Converts a frame rendered in encoding `rendered` into the output's colourspace and tags it: as
// convertColourspace for a native one; for a foreign one into linear Rec.2020, then out of it
// into the foreign colourspace, tagged as that.
void convertOutput(ImageFile& image, int rendered, ColourspaceChoice const& output,
                   FileFormat outputFormat);

} // namespace corvane::tool
