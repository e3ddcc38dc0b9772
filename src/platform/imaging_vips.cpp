// Pictures on libvips: conversion to RGBA, resizing and the pixels.

#include <algorithm>
#include <cstdint>
#include <vips/vips8>

#include "platform/imaging_impl.h"
#include "platform/imaging_resize.h"

namespace vantrel::imaging::detail {

// Takes vips's error text and clears the buffer, so the next failure's message does not carry this
// one.
std::string vips_message() {
    std::string text = vips_error_buffer();
    vips_error_clear();
    return one_line(std::move(text));
}

vips::VImage image_of(const Picture& picture) {
    // A picture already held by vips is used as is; any other is copied from its RGBA pixels into
    // a new 4-band 8-bit image marked as sRGB.
    if (const auto* own = dynamic_cast<const VipsPicture*>(&picture.impl())) return own->image;
    Rgba rgba = picture.pixels();
    VipsImage* copy =
        vips_image_new_from_memory_copy(rgba.data(), rgba.size(), rgba.width(), rgba.height(), 4, VIPS_FORMAT_UCHAR);
    if (!copy) throw vips::VError();
    return vips::VImage(copy).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

namespace {

using vips::VImage;

// The four bands of an RGBA picture, alpha included.
VImage full_rgba(const VipsPicture& rgba) {
    // With implied_alpha the image holds only the three colour bands, so a constant 255 band is
    // joined as an opaque alpha.
    return rgba.implied_alpha ? rgba.image.bandjoin_const({255.0}) : rgba.image;
}

// RGBA from 8-bit sRGB: opaque when there are 3 bands, the first 4 of more.
Picture with_alpha(VImage image) {
    if (image.bands() == 3) return make(image, true);
    if (image.bands() > 4) image = image.extract_band(0, VImage::option()->set("n", 4));
    return make(image);
}

}  // namespace

// Already RGBA, either with its alpha implied or as four 8-bit sRGB bands, the picture is returned
// unchanged.
Picture VipsPicture::to_rgba(const Picture& self) const {
    const VImage& in = image;
    if (implied_alpha) return self;
    if (in.bands() == 4 && in.format() == VIPS_FORMAT_UCHAR && in.interpretation() == VIPS_INTERPRETATION_sRGB)
        return self;
    return guarded("cannot convert the picture to RGBA", [&] {
        // colourspace covers grey, 16-bit, CMYK and Lab; palettes arrive expanded by the loaders.
        VImage rgb = in.colourspace(VIPS_INTERPRETATION_sRGB);
        // The cast runs only when colourspace left a format other than 8-bit.
        if (rgb.format() != VIPS_FORMAT_UCHAR) rgb = rgb.cast(VIPS_FORMAT_UCHAR);
        return with_alpha(rgb);
    });
}

// Small 8-bit pictures of at most 4 bands are resampled now on this thread; large opaque ones go
// to the own threaded resampler. The rest use vips's resize, with a real alpha premultiplied first
// and unpremultiplied after.
Picture VipsPicture::resized(const Picture&, int width, int height, Filter filter) const {
    const VImage& in = image;
    VipsKernel kernel = filter == Filter::bicubic ? VIPS_KERNEL_CUBIC : VIPS_KERNEL_LANCZOS3;
    return guarded("cannot resize the picture", [&] {
        auto scale = [&](const VImage& image) {
            return image.resize(double(width) / in.width(),
                                VImage::option()->set("vscale", double(height) / in.height())->set("kernel", kernel));
        };
        // An implied alpha counts as opaque, since the image holds no alpha band to premultiply.
        const bool opaque = implied_alpha || !in.has_alpha();
        if (in.format() == VIPS_FORMAT_UCHAR && in.bands() <= 4) {
            if (small_enough(in, width, height))
                return make(resampled_now(in, width, height, filter, !opaque), implied_alpha);
            if (opaque) return make(resampled(in, width, height, filter), implied_alpha);
        }
        if (!in.has_alpha()) return make(scale(in));
        VipsBandFormat format = in.format();
        // Casting back to the input format keeps 8-bit pictures on the own resampler, which takes
        // only opaque or premultiplied pixels.
        VImage premultiplied = in.premultiply().cast(format);
        VImage out = (format == VIPS_FORMAT_UCHAR && in.bands() <= 4 ? resampled(premultiplied, width, height, filter)
                                                                     : scale(premultiplied))
                         .unpremultiply()
                         .cast(format);
        // The input's interpretation is set on the result after the casts.
        return make(out.copy(VImage::option()->set("interpretation", in.interpretation())));
    });
}

Rgba VipsPicture::pixels(const Picture& self) const {
    Picture rgba = to_rgba(self);
    return guarded("cannot compute the picture", [&] {
        size_t size = 0;
        const auto& parts = static_cast<const VipsPicture&>(rgba.impl());
        // All four bands are written to one buffer, which Rgba takes over and frees with g_free.
        auto* data = static_cast<std::uint8_t*>(full_rgba(parts).write_to_memory(&size));
        return PictureParts::adopt(rgba.width(), rgba.height(), data, g_free);
    });
}

Picture VipsPicture::computed(const Picture&) const {
    // copy_memory computes the whole pipeline now, and implied_alpha carries over.
    return guarded("cannot compute the picture", [&] { return make(image.copy_memory(), implied_alpha); });
}

}  // namespace vantrel::imaging::detail
