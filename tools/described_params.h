// The parameters a plug-in described, read back from the host's parameter definitions.
#pragma once

#include <vector>

#include "host/param_set.h"
#include "tools/param_values.h"

namespace corvane::tool {

// One ParamInfo per definition of `definitions`, in definition order, from the properties the
// plug-in set: type, label, parent, hint, default, hard and display range (left out when still
// at the host's unbounded initial values), choice options and whether it animates. Only reads.
std::vector<ParamInfo> describedParams(host::ParamSet const& definitions);

} // namespace corvane::tool
