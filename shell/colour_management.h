// The shell's side of OFX colour management: reads the host's style, configuration and Source
// colourspace and hands them to the pure decisions of encoding/colourspaces.h.
#pragma once

#include "encoding/colourspaces.h"
#include "encoding/names.h"
#include "ofx/core.h"

namespace corvane::shell {

struct Instance;

using corvane::encodingNames;
using corvane::EncodingState;
using corvane::encodingTokens;
using corvane::exactNativeEncoding;
using corvane::fallbackEncoding;

// What a refresh of the "encodingStatus" text does with the snapshot state of the instance.
enum class EncodingStatusRefresh {
    keep = 0,     // rebuild the text, keeping the snapshot state
    snapshot = 1, // take a snapshot of the host's metadata now
    reset = 2,    // drop the snapshot
};

// The encoding of the instance's Source clip now, from the instance's colour-management style
// and configuration and the clip's colourspace (a failed read counts as the empty string).
// Code -1 when no encoding can be used, with the reason in `text`. Throws StatusError when the
// host cannot give the effect's or the clip's property set. Only reads host properties: safe on
// several render threads at once.
EncodingState timelineEncodingState(Instance& instance);

// For the clip-preferences reply `outArgs`: when "space" is "Auto" and the host (the instance,
// or failing that the host's own style and configuration list) uses the native configuration
// under style Full or Core, writes "OfxImageClipPropPreferredColourspaces_Source" at indices
// 0 upwards, the colourspace the Source already has first; else writes nothing. Throws
// StatusError when "space" cannot be read, a property set cannot be fetched or a write fails
// (the failing write is logged as a required property).
void preferredSourceEncoding(Instance& instance, OfxPropertySetHandle outArgs);

// Rebuilds the "Input check" text (manual choice, Auto policy or a metadata snapshot, wrapped
// at 28 columns) and writes it into "encodingStatus" only when it differs from the stored text.
// A call while another refresh of the instance runs returns at once. Never throws: any failure
// leaves the previous text in place.
void refreshEncodingStatus(Instance& instance, EncodingStatusRefresh refresh) noexcept;

} // namespace corvane::shell
