#include "tk/themed/themed_image.h"

#include "tk/photo.h"

namespace vantrel::tk {

ThemedImage::ThemedImage(imaging::Picture picture, int width, int height)
    : picture_(std::move(picture)),
      width_(width),
      height_(height),
      scaled_(picture_.to_rgba().resized(width, height, imaging::Filter::lanczos).computed()),
      scaled_pixels_(std::make_shared<const imaging::Rgba>(scaled_.pixels())) {}

std::string ThemedImage::make_photo(Interp& interp) const { return create_photo(interp, *scaled_pixels_); }

}  // namespace vantrel::tk
