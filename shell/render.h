// The render action.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// "OfxImageEffectActionRender" for the instance `handle`, with the render time, window and
// scale in `inArgs`: leases the Source and Output images, completes the parameters (the
// encoding under "Auto", the premultiplication) and the frame geometry, and runs the CPU
// engine over the window, with an abort callback that polls the host. Replies 0; an abort
// before the images are fetched, or before the engine starts, returns quietly with nothing
// written. Without a Source image the window (clipped to the output) becomes transparent black.
// A success logs the process's first completed render once and clears the instance's
// persistent message. Every failure is thrown (StatusError, corvane::Cancelled, or a standard
// exception with the user's text); the output is then untouched, and on every exit the Output
// image is given back before the Source image. Renders of one instance may run on several
// threads at once: nothing is shared but the suites and the once-per-process log flag.
OfxStatus render(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                 OfxPropertySetHandle outArgs);

} // namespace corvane::shell
