// The warning for a "space" set by hand against what the input file says it is.
#pragma once

#include <string>
#include <vector>

#include "tools/param_values.h"

namespace corvane::tool {

// The warning line to print when the last `--set space=...` of `sets` names one of the seven
// encodings (its options 0 to 6 are the encoding codes) other than `inputEncoding`, which the
// tool found as `reason` says; empty when they agree, when space is not set or is Auto, or
// when the tool manages no colour (`inputEncoding` -1).
std::string spaceContradiction(std::vector<ParamInfo> const& params,
                               std::vector<std::string> const& sets, std::string const& input,
                               int inputEncoding, std::string const& reason);

} // namespace corvane::tool
