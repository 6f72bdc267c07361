// Running a render over files: which frames go from which input to which output file, and the
// frame loop that reads, renders and writes each one with progress and timings.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tools/foreign_colourspace.h"
#include "tools/image_io.h"

namespace corvane::tool {

// One frame of a run: the time it renders at and its files.
struct FrameJob {
    long frame = 0;
    std::string input;
    std::string output;
    bool still = false; // the only frame of a still input: reported by its file, not its number
    // Encoding codes of the input file and of the output written (-1: the host manages no
    // colour, so the pixels are written as rendered).
    int inputEncoding = -1;
    int outputEncoding = -1;
    // A foreign colourspace of the input, whose pixels are then converted into linear Rec.2020
    // (inputEncoding) after reading; and of the output, converted into after the render (with
    // outputEncoding lin_rec2020). Empty for the native encodings.
    SharedForeign inputForeign{};
    SharedForeign outputForeign{};
    // The encoding the plug-in reads the Source in when a host situation leaves its "space" at
    // another one than the input's (-1: the input's own): the pixels are converted into it after
    // reading, and the output out of it before writing.
    int renderEncoding = -1;
};

// The frames of a run. `frames` is the --frames text, if given. A sequence input without it
// takes every frame found on disk; a still input renders once at time 0 (or at each listed
// frame). Throws UsageError when several frames would write one output file, when a sequence
// has no frames on disk, when an output path names the same file as an input (also through
// links or "./" spellings), or for a bad frame list or pattern.
std::vector<FrameJob> planJobs(std::string const& input, std::string const& output,
                               std::optional<std::string> const& frames);

// Checks, before anything renders, that every job's input exists and reads as an image header;
// returns the headers in job order. Throws std::runtime_error listing every missing or
// unreadable input, one a line.
std::vector<ImageHeader> checkInputs(std::vector<FrameJob> const& jobs);

// Renders `source` for `job`; throws to report a failure (the text is shown to the user).
using RenderFrame = std::function<ImageFile(ImageFile const& source, FrameJob const& job)>;

struct BatchSettings {
    std::optional<SampleType> depth; // output sample type; default by format and input
    bool progress = true;            // print a progress line per frame
    bool terminal = false;           // progress rewrites one line instead of one line a frame
    bool timings = false;            // print the timings summary at the end
    // Read the next frame and write the previous one on threads of their own while a frame
    // renders; without it the calling thread does both, in the same order.
    bool overlap = true;
    // Runs on the writing thread just before a frame's output is written (a colourspace
    // conversion, say); may be empty.
    std::function<void(ImageFile& output, FrameJob const& job)> beforeWrite;
    // Runs on the reading thread just after a frame's input is read; may be empty.
    std::function<void(ImageFile& source, FrameJob const& job)> afterRead;
    // zlib's level for PNG outputs.
    int pngCompression = defaultPngCompression;
};

// For each job in order: reads the input, renders it, writes the output (through a temporary
// file renamed into place). `render` runs on the calling thread, one frame at a time; with
// `settings.overlap` the next input is read and the previous output written on their own
// threads meanwhile (one frame ahead, one behind). Stops at the first failure, printing
// "corvane-render: frame N: " (for a still, the input's name) and the reason to `err`; earlier
// frames stay written, the failed frame writes nothing. Returns 0 when every frame was written, 1
// otherwise. Progress lines and the timings summary go to `err` as each frame is written; both
// count the milliseconds of `render` alone, not of reading or writing the files (the progress
// line's frame rate is over the whole run). Never throws.
int runBatch(std::vector<FrameJob> const& jobs, RenderFrame const& render,
             BatchSettings const& settings, std::ostream& err);

} // namespace corvane::tool
