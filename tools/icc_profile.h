// ICC profiles, through Little CMS: the matrix/curve profile of each native encoding, which the
// tool embeds in TIFF, PNG and JPEG outputs, and a file's own profile read as one of the seven
// encodings or as a foreign colourspace converted through linear Rec.2020.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/foreign_colourspace.h"

namespace corvane::tool {

// Bytes that are no ICC profile Little CMS can read and convert with.
class IccProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The profile of encoding `code` (0 to 6): its primaries and white, and its curve (sRGB's,
// gamma 2.4, linear; the two log encodings' curves tabulated over codes 0 to 1, linear values
// above 1 held at 1). Built once; the same bytes on every call.
std::vector<std::uint8_t> const& nativeIccProfile(int code);

// What a file's profile says: one of the seven encodings when its primaries, white and curves
// are theirs (so that any sRGB profile is sRGB), else a foreign colourspace that converts
// through the profile, holds integer TIFF, PNG and JPEG outputs and tags them with the same
// bytes (a grey profile holds no output: outputs are RGB). A profile of other data (CMYK, which
// OpenImageIO has already made RGB) does not apply, and `unused` says so. `name` is the
// profile's description. Throws IccProfileError for bytes that are no usable profile.
struct IccReading {
    std::string name;
    std::optional<int> native;
    SharedForeign foreign;
    std::string unused;
};
IccReading readIccProfile(std::vector<std::uint8_t> const& bytes);

// Builds a matrix/curve profile from chromaticities (red, green, blue, white xy) and a pure
// gamma, with the given description; for test fixtures and for callers that need one.
std::vector<std::uint8_t> matrixCurveProfile(Chromaticities const& c, double gamma,
                                             std::string const& description);

// A grey profile with a D65 white and a pure gamma, with the given description.
std::vector<std::uint8_t> greyCurveProfile(double gamma, std::string const& description);

} // namespace corvane::tool
