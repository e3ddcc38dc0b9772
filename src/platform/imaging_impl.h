#pragma once
// What the parts of the imaging module share: pictures held as libvips
// images, and the way a libvips failure becomes an ImageError.

#include <memory>
#include <string>
#include <utility>
#include <vips/vips8>

#include "platform/imaging_picture.h"

namespace vantrel::imaging::detail {

struct VipsPicture final : Picture::Impl {
    VipsPicture(vips::VImage image, bool implied_alpha) : image(std::move(image)), implied_alpha(implied_alpha) {}

    int width() const override { return image.width(); }
    int height() const override { return image.height(); }
    int bands() const override { return image.bands() + (implied_alpha ? 1 : 0); }
    bool has_alpha() const override { return implied_alpha || image.has_alpha(); }
    Picture to_rgba(const Picture& self) const override;
    Picture resized(const Picture& self, int width, int height, Filter filter) const override;
    Rgba pixels(const Picture& self) const override;
    Picture computed(const Picture& self) const override;

    vips::VImage image;
    // An opaque RGBA picture is kept as its three colour bands, so resizing
    // does not carry an alpha band of 255s along; it is added on the way out.
    bool implied_alpha = false;
};

inline Picture make(vips::VImage image, bool implied_alpha = false) {
    return Picture(std::make_shared<const VipsPicture>(std::move(image), implied_alpha));
}

// The libvips image of a picture of the module; a picture decoded without
// libvips is copied into one.
vips::VImage image_of(const Picture& picture);

// libvips' pending error text as one line; the text is cleared.
std::string vips_message();

// Runs fn, turning a libvips failure into an ImageError that names `what`.
template <class F>
auto guarded(const std::string& what, F&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const vips::VError& e) {
        // The text as it was thrown: while a picture is resized as it is
        // decoded, the other thread may have added its own failure since.
        vips_error_clear();
        std::string detail = one_line(e.what());
        throw ImageError(what + (detail.empty() ? "" : ": " + detail));
    }
}

}  // namespace vantrel::imaging::detail
