#pragma once
// Decoded pictures as the cache keeps them, whichever part decoded them: the
// PNGs and icons read here, or the imaging module's libvips.

#include <cstddef>
#include <functional>
#include <string>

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
    Picture picture{nullptr};  // in memory
    std::size_t bytes = 0;     // what its pixels take
    int shrink = 1;
    Shrinking kind = Shrinking::none;
    int full_width = 0, full_height = 0;
    // Read by ourselves, quickly read again: kept only while someone holds it.
    bool kept_while_held = false;
};

// The picture of the file at path, decoded for at least min_width x
// min_height: by our own reader where it can, else by the imaging module.
// `also`, when given, runs on the picture while it is decoded; its failure is
// rethrown. Throws ImageError.
Decoded decode(const std::string& path, int min_width, int min_height, const WhileDecoding* also);

}  // namespace vantrel::imaging::detail
