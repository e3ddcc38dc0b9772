#pragma once
// Decoding picture files with libvips, at the size a caller needs where the
// format allows, and pictures of too many pixels refused from their header.

#include <string>
#include <vips/vips8>

#include "platform/imaging_decoded.h"

namespace vantrel::imaging::detail {

// decode() by libvips, for any file it reads.
Decoded decode_with_vips(const std::string& path, int min_width, int min_height, const WhileDecoding* also);

// The pixels of `image` in memory, worked out strip by strip in this thread.
// copy_memory() would hand the strips to vips's worker threads, but a decoder
// only goes top to bottom, so they mostly wait on one another. `also`, when
// given, runs meanwhile on the rows decoded so far on a thread of its own;
// when it fails, the decoding stops and its failure is rethrown.
vips::VImage read_into_memory(const vips::VImage& image, const WhileDecoding* also);

}  // namespace vantrel::imaging::detail
