// OpenColorIO configurations as hosts use them: loading one, finding its colourspaces, displays
// and views by name, and converting pictures between them and linear Rec.2020, the space the
// tool renders in when a file is in a colourspace of a configuration.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/float_image.h"
#include "tools/foreign_colourspace.h"

namespace corvane::tool {

// A configuration that cannot be loaded or used as asked; the text names the file, the name
// that is wrong and what the configuration offers instead.
class OcioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One conversion of a configuration, ready to run on pictures; copies share it. Thread-safe.
class OcioConversion {
public:
    // Converts every pixel of `image` in place. With `premultiplied`, colours are divided by
    // their alpha (where it is above 0) before and multiplied after, as oiiotool's
    // --colorconvert:unpremult=1 does; alpha itself is not changed.
    void apply(FloatImage& image, bool premultiplied) const;

    // Converts `count` pixels in place, as they are (premultiplied or not); alpha is not changed.
    void apply(Pixel* pixels, std::size_t count) const;

    // The conversion of one colour (no alpha), for probing and tests.
    std::array<float, 3> apply(std::array<float, 3> rgb) const;

    struct Impl;
    explicit OcioConversion(std::shared_ptr<Impl const> impl) : impl_(std::move(impl)) {}

private:
    std::shared_ptr<Impl const> impl_;
};

class OcioConfig {
public:
    // Loads the configuration in `path`; `origin` says where the path came from
    // ("--colorconfig", "the OCIO environment variable") for messages. Throws OcioError for a
    // missing or unreadable file, or one OpenColorIO refuses, or one from which linear Rec.2020
    // cannot be reached (neither a linear Rec.2020 colourspace nor an aces_interchange role).
    static OcioConfig load(std::string const& path, std::string const& origin);

    std::string const& path() const noexcept;

    // The configuration's own name for a colourspace given by name, alias or role (as
    // OpenColorIO matches them: without regard to case), or nothing.
    std::optional<std::string> find(std::string const& name) const;

    // Every colourspace name of the configuration, comma-separated, for messages.
    std::string colourspaceList() const;

    // True when the colourspace holds data rather than colour ("Raw", "Non-Color").
    bool isData(std::string const& colourspace) const;

    // True when the colourspace's conversion to linear Rec.2020 is linear (a matrix): such
    // colourspaces are scene-linear and belong in float files.
    bool isLinear(std::string const& colourspace) const;

    // The colourspace a display's view writes in. Throws OcioError naming the displays, or the
    // display's views, when either is not in the configuration.
    std::string displayViewColourspace(std::string const& display, std::string const& view) const;

    // How linear Rec.2020 is reached, in a few words for the tool's note ("its colourspace
    // 'Linear Rec.2020'", "its aces_interchange role 'Linear ACES' and a matrix").
    std::string const& workingRoute() const noexcept;

    // Conversions from a colourspace of the configuration into linear Rec.2020, from linear
    // Rec.2020 into one, and from linear Rec.2020 through a display's view.
    OcioConversion toRec2020(std::string const& colourspace) const;
    OcioConversion fromRec2020(std::string const& colourspace) const;
    OcioConversion fromRec2020ToDisplay(std::string const& display, std::string const& view) const;

    // The colourspace as one the tool renders through linear Rec.2020: converted by the two
    // conversions above, named with the configuration in the colourspace note, held by every
    // float output and, unless it is linear, by integer ones too, and tagged in oiio:ColorSpace
    // (kept by PNG) and an EXR's colorInteropID, with the native tags removed.
    SharedForeign foreign(std::string const& colourspace) const;

    // A display's view as an output colourspace: converted out of linear Rec.2020 through the
    // view (a view has no way back in: converting into it throws), held by every output, tagged
    // as the view's colourspace.
    SharedForeign foreignDisplayView(std::string const& display, std::string const& view) const;

    struct Impl;

private:
    explicit OcioConfig(std::shared_ptr<Impl const> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl const> impl_;
};

} // namespace corvane::tool
