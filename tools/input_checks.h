// Looks at a file before OpenImageIO's readers do, for what they would mishandle. OpenEXR
// allocates as much as an attribute's recorded size says, and a table for every chunk of a data
// window, before it compares either with the length of the file, so a few hundred bytes can ask
// for gigabytes; libpng leaves OpenImageIO's PNG reader by a long jump when a chunk runs past
// the end of the file, losing what the reader held; OpenImageIO 2.4 copies the texts of an ICC
// profile from wherever the profile's tags say, inside it or not; and its DPX reader allocates
// the user data a header records before reading it.
#pragma once

#include <string>

namespace corvane::tool {

// Throws ImageIoError naming `path` for a file that starts with OpenEXR's magic number when a
// header attribute records more bytes than the file holds after it, a header does not end
// within the file, a part's data window is empty, wider or taller than 32768 pixels or holds
// more than maxImagePixels, or a tiled part's first level needs a larger chunk table than the
// file holds; for a file that starts with PNG's signature when a chunk runs past the end of the
// file or the file ends before its IEND chunk; for a JPEG, PNG (its iCCP chunk inflated) or TIFF
// (the first directory, BigTIFF too) whose ICC profile has a tag, or a text record of a tag, that
// runs past the profile or the tag, and for a JPEG that ends inside an APP2 segment; and for a
// DPX whose user data is recorded as longer than the file. Other files, and files it cannot open,
// pass (the reader reports those).
void checkBeforeReading(std::string const& path);

} // namespace corvane::tool
