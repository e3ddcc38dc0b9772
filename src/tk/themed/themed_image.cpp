/*
 * Scales the picture to its display size once, at construction, and shares those pixels among
 * copies; make_photo turns them into a new Tk photo.
 */
#include "tk/themed/themed_image.h"

#include "tk/photo.h"

namespace vantrel::tk {

ThemedImage::ThemedImage(imaging::Picture picture, int width, int height)
    : picture_(std::move(picture)),
      scaled_pixels_(std::make_shared<const imaging::Rgba>(
          picture_.to_rgba().resized(width, height, imaging::Filter::lanczos).pixels())) {}

std::string ThemedImage::make_photo(Interp& interp) const { return create_photo(interp, *scaled_pixels_); }

}  // namespace vantrel::tk
