// Which colourspace each file of a run is read and written in when an OpenColorIO configuration
// may name them, besides the seven native colourspaces.
#pragma once

#include <optional>
#include <string>

#include "tools/colourspace.h"
#include "tools/image_io.h"
#include "tools/ocio_config.h"

namespace corvane::tool {

// The configuration of a run: the one --colorconfig names, loaded at once, else the one the OCIO
// environment variable names, loaded only when a name needs it (so that a studio's setting never
// stops a run that uses the native names alone).
class ConfigSource {
public:
    // `option` is --colorconfig's value; `environment` the OCIO variable's (empty: unset).
    ConfigSource(std::optional<std::string> option, std::string environment);

    // The configuration, loaded on the first call; nothing when there is none. Throws UsageError
    // with OcioConfig::load's reason when it cannot be loaded.
    OcioConfig const* get();

    // As get, but nothing instead of an error when the configuration cannot be loaded: for a
    // look that may find nothing anyway.
    OcioConfig const* tryGet() noexcept;

    // True when a configuration was named at all, and when it was named by --colorconfig (its
    // names then come before the native ones).
    bool named() const noexcept { return !path_.empty(); }
    bool explicitlyNamed() const noexcept { return explicit_; }

private:
    std::string path_;
    bool explicit_ = false;
    bool tried_ = false;
    std::optional<OcioConfig> config_;
};

// What the command line asks for.
struct ColourRequest {
    std::optional<std::string> input;   // --input-colourspace
    std::optional<std::string> output;  // --output-colourspace
    std::optional<std::string> display; // --display and --view, both or neither
    std::optional<std::string> view;
    ConfigSource* config = nullptr; // none: the native names alone
};

// A colourspace a name stands for: a native code, or a colourspace of the configuration.
struct NamedColourspace {
    int code = -1;          // the native code, or -1
    std::string configName; // the configuration's name, when code is -1
};

// The colourspace `name` stands for: with a configuration from --colorconfig its colourspace
// (by name, alias or role) before a native name; with one from the OCIO variable a native name
// first. Throws UsageError for a name neither knows (listing both), and for a data colourspace
// of the configuration ("Raw", "Non-Color"), which has no colour to convert.
NamedColourspace resolveColourspace(std::string const& name, std::string const& option,
                                    ColourRequest const& request);

// One file's colourspaces. A colourspace of the configuration is a foreign one (code
// lin_rec2020): the input converted into linear Rec.2020 after reading, the output out of it
// before writing, with OpenColorIO.
struct JobColour {
    ColourspaceChoice in;
    ColourspaceChoice out;
};

// Decides a file's colourspaces: the input from the request, else from the header (a tag that
// is no native name but names a colourspace of the configuration is read as that, unless an ICC
// profile speaks for the file; otherwise what inputColourspace makes of the header); the output
// from the request (--display and --view, or
// --output-colourspace), else as outputColourspace decides for that input. Throws UsageError for
// what cannot be planned, ColourspaceError as inputColourspace does.
JobColour planJobColour(ImageHeader const& header, std::string const& path, FileFormat outputFormat,
                        SampleType written, ColourRequest const& request);

} // namespace corvane::tool
