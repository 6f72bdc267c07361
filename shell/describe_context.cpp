#include "shell/describe_context.h"

namespace corvane::shell {

OfxStatus describeContext(OfxImageEffectHandle, OfxPropertySetHandle, OfxPropertySetHandle) {
    return kOfxStatReplyDefault;
}

} // namespace corvane::shell
