#pragma once
// Resizing 8-bit pictures of 1 to 4 bands with our own resamplers.

#include <vips/vips8>

#include "platform/imaging.h"
#include "platform/imaging_resample.h"

namespace vantrel::imaging::detail {

// Whether in and its width x height result are both small pictures.
bool small_enough(const vips::VImage& in, int width, int height);

// `image` at width x height, worked out strip by strip on vips's threads when
// its pixels are asked for. Opaque or premultiplied pixels.
vips::VImage resampled(vips::VImage image, int width, int height, Filter filter);

// `in` at width x height, worked out now on this thread. With `alpha`, its
// last band, the colours are resampled premultiplied.
vips::VImage resampled_now(const vips::VImage& in, int width, int height, Filter filter, bool alpha);

}  // namespace vantrel::imaging::detail
