/*
 * Compares the last space setting given by hand with the encoding found for the input and words a
 * warning if they differ; an empty string means nothing to report.
 */
#include "tools/space_warning.h"

#include <stdexcept>

#include "tools/colourspace.h"

namespace corvane::tool {

namespace {

constexpr int encodingCount = 7;

} // namespace

std::string spaceContradiction(std::vector<ParamInfo> const& params,
                               std::vector<std::string> const& sets, std::string const& input,
                               int inputEncoding, std::string const& reason) {
    if (inputEncoding < 0) return {};
    std::string text;
    // No early exit: a later setting overrides an earlier one.
    for (std::string const& set : sets)
        if (set.rfind("space=", 0) == 0) text = set.substr(6);
    if (text.empty()) return {};
    try {
        ParamInfo const& space = findParam(params, "space");
        double const chosen = parseValue(space, text).number;
        // Options outside 0 to 6 name no encoding to compare; the negated form also turns away NaN
        // before the cast to int.
        if (!(chosen >= 0.0 && chosen < encodingCount)) return {};
        int const code = static_cast<int>(chosen);
        if (code == inputEncoding) return {};
        return "corvane-render: warning: --set space=" + text + " has the plug-in read '" + input +
               "' as " + nativeName(code) + ", but the file is " + nativeName(inputEncoding) +
               " (" + reason + "); leave space at Auto to follow the file\n";
    } catch (std::invalid_argument const&) {
        return {};
    }
}

} // namespace corvane::tool
