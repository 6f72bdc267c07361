#include "shell/render.h"

namespace corvane::shell {

OfxStatus render(OfxImageEffectHandle, OfxPropertySetHandle, OfxPropertySetHandle) {
    return kOfxStatReplyDefault;
}

} // namespace corvane::shell
