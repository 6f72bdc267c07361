#include "shell/instance.h"

namespace corvane::shell {

OfxStatus create(OfxImageEffectHandle, OfxPropertySetHandle, OfxPropertySetHandle) {
    return kOfxStatReplyDefault;
}

OfxStatus destroy(OfxImageEffectHandle, OfxPropertySetHandle, OfxPropertySetHandle) {
    return kOfxStatReplyDefault;
}

} // namespace corvane::shell
