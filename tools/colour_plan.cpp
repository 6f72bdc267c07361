/*
 * Decides for one frame which encoding its input is read in and its output written in, and which
 * OpenColorIO conversion, if one is needed, goes with each. The input is settled first, from the
 * option or else the file's header; the output follows from a display and view, the option, or a
 * default that depends on the input. A name from the configuration becomes lin_rec2020 plus a
 * conversion, while a native name given as an option is a plain code. The configuration is shared
 * through the request's ConfigSource, which tries to load it at most once.
 */
#include "tools/colour_plan.h"

#include "encoding/names.h"
#include "tools/lower_case.h"
#include "tools/options.h"

namespace corvane::tool {

namespace {

// The colourspace name a file's header carries and the attribute it is in: an EXR's
// colorInteropID, a DPX's description when its transfer is "User defined", else
// oiio:ColorSpace (except the "Linear" OpenImageIO gives every EXR).
std::optional<std::pair<std::string, char const*>> fileTag(ImageHeader const& header) {
    // Looked up whatever the file format, and it wins over the other attributes.
    if (std::optional<std::string> const interop = header.metadata.getString("colorInteropID"))
        return std::pair{*interop, "colorInteropID"};
    // Without that transfer the description is taken as ordinary text, not as a colourspace name.
    // When it is missing, the search goes on to oiio:ColorSpace.
    if (header.format == FileFormat::dpx &&
        lowerCase(header.metadata.getString("dpx:Transfer").value_or("")) == "user defined")
        if (std::optional<std::string> const described =
                header.metadata.getString("ImageDescription"))
            return std::pair{*described, "ImageDescription"};
    std::optional<std::string> const named = header.metadata.getString("oiio:ColorSpace");
    if (!named || named->empty()) return std::nullopt;
    std::string const l = lowerCase(*named);
    // Only an EXR loses these names; in another format "Linear" is kept as a real tag. The
    // comparison ignores case, but the name is returned as the file spells it.
    if (header.format == FileFormat::openexr &&
        (l == "linear" || l == "scene_linear" || l == "scene-linear"))
        return std::nullopt;
    return std::pair{*named, "oiio:ColorSpace"};
}

std::string inQuotes(std::string const& text) {
    return "'" + text + "'";
}

// The configuration's colourspace for `name`, or nothing; a data colourspace is refused.
std::optional<std::string> inConfig(std::string const& name, std::string const& what,
                                    OcioConfig const& config) {
    // find may return another name than the one asked for (an alias or a role leads to its
    // colourspace), so the data test and the result use the found name, and the message shows
    // both.
    std::optional<std::string> const found = config.find(name);
    if (found && config.isData(*found))
        throw UsageError(what + " " + inQuotes(name) + " is the data colourspace " +
                         inQuotes(*found) + " of " + inQuotes(config.path()) +
                         ", which holds no colour to convert; name a colourspace of colour");
    return found;
}

} // namespace

ConfigSource::ConfigSource(std::optional<std::string> option, std::string environment)
    : path_(option ? *option : std::move(environment)), explicit_(option.has_value()) {
    // A configuration given by option is loaded at once, so that a bad file fails here even if no
    // colourspace of it is used. One from the environment waits for the first get().
    if (explicit_) get();
}

OcioConfig const* ConfigSource::get() {
    if (path_.empty()) return nullptr;
    // The flag is set before the load, so a load that threw is not repeated: later calls skip this
    // block, find config_ empty and throw the general message below.
    if (!tried_) {
        tried_ = true;
        try {
            config_ = OcioConfig::load(path_, explicit_ ? "--colorconfig"
                                                        : "the OCIO environment variable");
        } catch (OcioError const& e) {
            throw UsageError(e.what());
        }
    }
    if (!config_)
        throw UsageError("the OpenColorIO configuration " + inQuotes(path_) +
                         " could not be loaded");
    return &*config_;
}

// Null means either that no configuration is named or that it did not load; the reason is dropped.
// For callers that can go on without one.
OcioConfig const* ConfigSource::tryGet() noexcept {
    try {
        return get();
    } catch (...) {
        return nullptr;
    }
}

// The order of lookup depends on where the configuration comes from. With --colorconfig its names
// come before the native ones; with the environment variable the native ones come first, so that
// setting it does not change what they mean. The result holds either a code of 0 or more, or -1
// and the configuration's name.
NamedColourspace resolveColourspace(std::string const& name, std::string const& option,
                                    ColourRequest const& request) {
    // get() returns null for an empty path and its result is dereferenced below, so a source that
    // is not named counts as none.
    ConfigSource* const source =
        request.config && request.config->named() ? request.config : nullptr;
    std::string const what = "the " + option;
    if (source && source->explicitlyNamed())
        if (std::optional<std::string> const found = inConfig(name, what, *source->get()))
            return {-1, *found};
    if (std::optional<int> const code = encodingForName(name)) return {*code, {}};
    if (!source)
        throw UsageError("unknown " + option + " " + inQuotes(name) + ": use one of " +
                         nativeNameList() +
                         ", or give --colorconfig FILE to name a colourspace of an OpenColorIO "
                         "configuration");
    OcioConfig const& config = *source->get();
    if (std::optional<std::string> const found = inConfig(name, what, config)) return {-1, *found};
    throw UsageError("unknown " + option + " " + inQuotes(name) +
                     ": it is no colourspace, alias or role of the OpenColorIO configuration " +
                     inQuotes(config.path()) + " (" + config.colourspaceList() +
                     ") and none of the seven native colourspaces (" + nativeNameList() + ")");
}

namespace {

JobColour plan(ImageHeader const& header, std::string const& path, FileFormat outputFormat,
               SampleType written, ColourRequest const& request) {
    JobColour c;
    // A colourspace of the configuration, rendered as linear Rec.2020.
    auto configured = [&](std::string const& name, std::string reason) {
        // Dereferenced without a test: the lambda is called only with names that a lookup in this
        // configuration has returned.
        OcioConfig const& config = *request.config->get();
        return ColourspaceChoice{encodingLinearRec2020,
                                 std::move(reason) + "; rendered as lin_rec2020 by " +
                                     config.workingRoute(),
                                 config.foreign(name)};
    };
    if (request.input) {
        NamedColourspace const n =
            resolveColourspace(*request.input, "--input-colourspace", request);
        c.in = n.code >= 0 ? ColourspaceChoice{n.code, "as given", nullptr}
                           : configured(n.configName, "as given");
    } else {
        std::optional<std::pair<std::string, char const*>> const tag = fileTag(header);
        // True only when there is a tag, which lets the code below read tag->first wherever
        // fromConfig holds.
        bool const fromConfig = tag && request.config && request.config->named();
        std::string const from =
            tag ? std::string("from ") + tag->second + " \"" + tag->first + "\"" : std::string();
        std::string const what = tag ? inQuotes(path) + "'s " + tag->second : std::string();
        // A name the seven do not know may be the configuration's, unless an ICC profile says
        // what the file is.
        bool const profiled = header.format != FileFormat::openexr &&
                              header.format != FileFormat::dpx &&
                              header.metadata.contains("ICCProfile");
        std::optional<std::string> found;
        // A configuration that does not load is passed over here, since the header may still
        // settle the encoding by itself. A data colourspace is refused all the same, because
        // inConfig throws outside tryGet.
        if (fromConfig && !profiled && !encodingForName(tag->first))
            if (OcioConfig const* const config = request.config->tryGet())
                found = inConfig(tag->first, what, *config);
        if (found) {
            c.in = configured(*found, from);
        } else {
            try {
                c.in = inputColourspace(header, path);
            } catch (ColourspaceError const&) {
                // What the native names cannot express may be a colourspace of the
                // configuration; a configuration that cannot be loaded says why here.
                if (!fromConfig) throw;
                // This lookup also covers names the first one skipped: a native name, or a tag
                // beside an ICC profile. If the configuration does not know the name either, the
                // header's own error is thrown on.
                found = inConfig(tag->first, what, *request.config->get());
                if (!found) throw;
                c.in = configured(*found, from);
            }
        }
    }

    // A display takes precedence over an output colourspace when both are set. The view is read
    // without a test, so whoever sets the display must set the view too.
    if (request.display) {
        if (!request.config || !request.config->named())
            throw UsageError("--display and --view need an OpenColorIO configuration: give "
                             "--colorconfig FILE or set OCIO");
        c.out = {encodingLinearRec2020, "as given",
                 request.config->get()->foreignDisplayView(*request.display, *request.view)};
    } else if (request.output) {
        NamedColourspace const n =
            resolveColourspace(*request.output, "--output-colourspace", request);
        c.out = n.code >= 0 ? ColourspaceChoice{n.code, "as given", nullptr}
                            : ColourspaceChoice{encodingLinearRec2020, "as given",
                                                request.config->get()->foreign(n.configName)};
    } else {
        // With nothing asked for, the choice depends on c.in, which is why the input has to be
        // settled before the output.
        c.out = outputColourspace(outputFormat, written, c.in, std::nullopt);
    }
    return c;
}

} // namespace

// Turns an OcioError raised while a conversion is looked up or built into a UsageError with the
// same text, so that callers see a bad configuration as they see a bad option.
JobColour planJobColour(ImageHeader const& header, std::string const& path, FileFormat outputFormat,
                        SampleType written, ColourRequest const& request) {
    try {
        return plan(header, path, outputFormat, written, request);
    } catch (OcioError const& e) {
        throw UsageError(e.what());
    }
}

} // namespace corvane::tool
