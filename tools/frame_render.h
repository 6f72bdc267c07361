// Rendering one frame through the plug-in the way a host does: the source presented on the
// Source clip, the plug-in asked for its clip preferences, identity and regions, then the render
// action over the render window, in one piece or tile by tile.
#pragma once

#include "tools/image_io.h"
#include "tools/options.h"
#include "tools/session.h"

namespace corvane::tool {

class FrameRenderer {
public:
    // Renders with `session`'s instance in the host situation given (render scale, pixel aspect,
    // premultiplication, source colourspace, render window, tiles). Both must outlive this.
    FrameRenderer(Session& session, HostSituation const& situation);

    // The frame at `time`: `source` is resized to the render scale (as a proxy host does), shown
    // to the plug-in as the Source clip's image at `time`, and the output returned with the
    // source's display window (scaled alike), pixel aspect, alpha state and metadata. Pixels of
    // the output outside the render window are transparent black. An identity answer returns the
    // source itself. Throws PluginError with the plug-in's message and the action's status.
    ImageFile render(ImageFile const& source, double time);

    // The Source clip's colourspace for the frames rendered from now on (empty: not reported).
    void setSourceColourspace(std::string const& colourspace) {
        situation_.colourspace = colourspace;
    }

private:
    Session& session_;
    HostSituation situation_;
};

} // namespace corvane::tool
