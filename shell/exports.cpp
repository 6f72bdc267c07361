// The two discovery functions, the only symbols the bundle exports (see exports.map and
// exports.def).
#include "ofx/core.h"
#include "shell/entry.h"

extern "C" {

__attribute__((visibility("default"))) int OfxGetNumberOfPlugins(void) {
    return 1;
}

__attribute__((visibility("default"))) OfxPlugin* OfxGetPlugin(int nth) {
    // The record is constant; hosts only read it.
    return nth == 0 ? const_cast<OfxPlugin*>(&corvane::shell::plugin) : nullptr;
}
}
