#pragma once
// Decoding picture files into memory, at the size a caller needs where the
// format allows, and pictures of too many pixels refused from their header.

#include <functional>
#include <string>
#include <vips/vips8>

#include "platform/imaging.h"

namespace vantrel::imaging::detail {

// Work done on a picture while it is being decoded, on a thread of its own.
using WhileDecoding = std::function<void(const Picture&)>;

// How a file may be decoded smaller than its size.
enum class Shrinking {
    none,    // always whole (icons)
    jpeg,    // by 2, 4 or 8 in the decoder itself, never below the size asked
    scaled,  // by any factor in the loader (WebP, SVG, PDF)
    boxed,   // by averaging boxes of pixels as the rows arrive, the rest left to the resize
};

// The factor a width x height file of that kind is decoded smaller by for a
// caller that needs at least min_width x min_height (0 x 0: full size).
// JPEG's own shrinking keeps the size asked; the others keep at least twice
// that, so the resize that follows still filters.
int shrink_for(Shrinking kind, int width, int height, int min_width, int min_height);

struct Decoded {
    vips::VImage image;  // in memory
    int shrink = 1;
    Shrinking kind = Shrinking::none;
    int full_width = 0, full_height = 0;
};

// The picture of the file at path, decoded for at least min_width x
// min_height. `also`, when given, runs on the picture while it is decoded;
// its failure is rethrown. Throws ImageError.
Decoded decode(const std::string& path, int min_width, int min_height, const WhileDecoding* also);

// The pixels of `image` in memory, worked out strip by strip in this thread.
// copy_memory() would hand the strips to vips's worker threads, but a decoder
// only goes top to bottom, so they mostly wait on one another. `also`, when
// given, runs meanwhile on the rows decoded so far on a thread of its own;
// when it fails, the decoding stops and its failure is rethrown.
vips::VImage read_into_memory(const vips::VImage& image, const WhileDecoding* also);

}  // namespace vantrel::imaging::detail
