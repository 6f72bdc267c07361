// A fuzz run of corvane-render's reading of image files. The input is one control byte and the
// bytes of a file: the control byte picks the extension the file is stored under (so the reader
// OpenImageIO tries first: .exr, .tif, .png, .jpg, .dpx or .hdr), the output format and whether
// to render. The bytes go to a file in a private folder on a memory file system (the tool opens
// its inputs by name, as its readers need, and the DPX length check reads the file itself), then
// through the tool's own steps: its header reading with the checks before the readers and the
// pixel budget, the colourspace plan for the run's output format (tags, chromaticities, ICC
// profiles) and the output choice for the other formats, the pixel reading (up to 64 x 64 x 4
// samples) with its sample kind and alpha, the conversion out of a foreign colourspace, and, for
// an image of at most 16 x 16 pixels, the render through the (fuzz) bundle, the conversion into
// the output's colourspace, the write and the reading back of what was written.
//
// Checked: nothing but the tool's documented errors (ImageIoError, ColourspaceError, UsageError,
// PluginError, and the renderer's own refusals as std::runtime_error) escapes; a header that passes
// holds 1 to 32768 pixels a side, at most maxImagePixels in all; the pixels read have the header's
// size, sample type and format, integer samples read as values in [0, 1], and an opaque picture has
// alpha 1 throughout; a colourspace plan names one of the seven encodings (a foreign one only with
// linear Rec.2020); a rendered frame keeps the source's display window; and a written file reads
// back with the size and the sample type written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::fuzz {

// Runs one input; a failed check aborts the process.
void runImageFile(std::uint8_t const* data, std::size_t size);

// Starting inputs: small valid files of every format the tool reads, written by the tool itself
// (8-, 10-, 16-bit, half and float samples, with and without alpha, tagged in several
// colourspaces, with ICC profiles, EXR chromaticities and data windows) and a Radiance HDR file.
std::vector<std::vector<std::uint8_t>> imageFileSeeds();

} // namespace corvane::fuzz
