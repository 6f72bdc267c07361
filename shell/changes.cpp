#include "shell/changes.h"

namespace corvane::shell {

void refreshControlAvailability(Instance&) noexcept {}

OfxStatus syncPrivateData(OfxImageEffectHandle, OfxPropertySetHandle, OfxPropertySetHandle) {
    return kOfxStatReplyDefault;
}

OfxStatus beginInstanceEdit(OfxImageEffectHandle, OfxPropertySetHandle, OfxPropertySetHandle) {
    return kOfxStatReplyDefault;
}

OfxStatus endInstanceChanged(OfxImageEffectHandle, OfxPropertySetHandle, OfxPropertySetHandle) {
    return kOfxStatReplyDefault;
}

OfxStatus changed(OfxImageEffectHandle, OfxPropertySetHandle, OfxPropertySetHandle) {
    return kOfxStatReplyDefault;
}

} // namespace corvane::shell
