#pragma once
// A picture with the size it is shown at. Buttons draw it into their face;
// make_photo() gives a photo of it for any other widget.

#include <memory>
#include <string>

#include "platform/imaging.h"
#include "tk/interp.h"

namespace vantrel::tk {

class ThemedImage {
public:
    // Scales the picture to width x height (Lanczos) once, here.
    ThemedImage(imaging::Picture picture, int width, int height);

    int width() const { return scaled_pixels_->width(); }
    int height() const { return scaled_pixels_->height(); }
    const imaging::Picture& picture() const { return picture_; }
    // RGBA at the display size.
    const imaging::Rgba& scaled_pixels() const { return *scaled_pixels_; }
    // A new photo of the scaled picture (UI thread); the caller deletes it.
    std::string make_photo(Interp& interp) const;

private:
    imaging::Picture picture_;
    std::shared_ptr<const imaging::Rgba> scaled_pixels_;  // shared by the copies
};

}  // namespace vantrel::tk
