#include "shell/colour_management.h"

namespace corvane::shell {

EncodingState timelineEncodingState(Instance&) {
    return fallbackEncoding("");
}

void preferredSourceEncoding(Instance&, OfxPropertySetHandle) {}

void refreshEncodingStatus(Instance&, EncodingStatusRefresh) noexcept {}

} // namespace corvane::shell
