// Pictures on libvips: conversion to RGBA, resizing, the pixels, and
// opening files through the cache.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vips/vips8>

#include "platform/imaging.h"
#include "platform/imaging_cache.h"
#include "platform/imaging_impl.h"
#include "platform/imaging_resize.h"
#include "platform/imaging_start.h"

namespace vantrel::imaging {

namespace detail {

std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string vips_message() {
    std::string text = vips_error_buffer();
    vips_error_clear();
    return one_line(std::move(text));
}

void refuse_if_too_large(long long width, long long height, const std::string& what) {
    if (width * height > kMostPixels)
        throw ImageError(what + ": " + std::to_string(width) + "x" + std::to_string(height) +
                         " is more pixels than a picture may have (" + std::to_string(kMostPixels) + ")");
}

}  // namespace detail

namespace {

using vips::VImage;
using detail::guarded;
using detail::make;

// The four bands of an RGBA picture, alpha included.
VImage full_rgba(const Picture::Impl& rgba) {
    return rgba.implied_alpha ? rgba.image.bandjoin_const({255.0}) : rgba.image;
}

void check_size(int width, int height) {
    if (width < 1 || height < 1)
        throw std::invalid_argument("picture size must be positive: " + std::to_string(width) + "x" +
                                    std::to_string(height));
}

// RGBA from 8-bit sRGB: opaque when there are 3 bands, the first 4 of more.
Picture with_alpha(VImage image) {
    if (image.bands() == 3) return make(image, true);
    if (image.bands() > 4) image = image.extract_band(0, VImage::option()->set("n", 4));
    return make(image);
}

}  // namespace

int Picture::width() const { return impl_->image.width(); }
int Picture::height() const { return impl_->image.height(); }
int Picture::bands() const { return impl_->image.bands() + (impl_->implied_alpha ? 1 : 0); }
bool Picture::has_alpha() const { return impl_->implied_alpha || impl_->image.has_alpha(); }

Picture Picture::to_rgba() const {
    const VImage& in = impl_->image;
    if (impl_->implied_alpha) return *this;
    if (in.bands() == 4 && in.format() == VIPS_FORMAT_UCHAR && in.interpretation() == VIPS_INTERPRETATION_sRGB)
        return *this;
    return guarded("cannot convert the picture to RGBA", [&] {
        // colourspace covers grey, 16-bit, CMYK and Lab; palettes arrive expanded by the loaders.
        VImage rgb = in.colourspace(VIPS_INTERPRETATION_sRGB);
        if (rgb.format() != VIPS_FORMAT_UCHAR) rgb = rgb.cast(VIPS_FORMAT_UCHAR);
        return with_alpha(rgb);
    });
}

Picture Picture::resized(int width, int height, Filter filter) const {
    check_size(width, height);
    const VImage& in = impl_->image;
    if (width == in.width() && height == in.height()) return *this;
    VipsKernel kernel = filter == Filter::bicubic ? VIPS_KERNEL_CUBIC : VIPS_KERNEL_LANCZOS3;
    return guarded("cannot resize the picture", [&] {
        auto scale = [&](const VImage& image) {
            return image.resize(double(width) / in.width(),
                                VImage::option()->set("vscale", double(height) / in.height())->set("kernel", kernel));
        };
        const bool opaque = impl_->implied_alpha || !in.has_alpha();
        if (in.format() == VIPS_FORMAT_UCHAR && in.bands() <= 4) {
            if (detail::small_enough(in, width, height))
                return make(detail::resampled_now(in, width, height, filter, !opaque), impl_->implied_alpha);
            if (opaque) return make(detail::resampled(in, width, height, filter), impl_->implied_alpha);
        }
        if (!in.has_alpha()) return make(scale(in));
        VipsBandFormat format = in.format();
        VImage premultiplied = in.premultiply().cast(format);
        VImage out = (format == VIPS_FORMAT_UCHAR && in.bands() <= 4 ? detail::resampled(premultiplied, width, height, filter)
                                                                     : scale(premultiplied))
                         .unpremultiply()
                         .cast(format);
        return make(out.copy(VImage::option()->set("interpretation", in.interpretation())));
    });
}

Rgba::Rgba(int width, int height, std::uint8_t* adopted, Free free)
    : width_(width), height_(height), bytes_(adopted, free) {}

Rgba::Rgba(int width, int height) : Rgba(width, height, nullptr, g_free) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative picture size");
    bytes_.reset(static_cast<std::uint8_t*>(g_malloc0(std::max<std::size_t>(size(), 1))));
}

Rgba Picture::pixels() const {
    Picture rgba = to_rgba();
    return guarded("cannot compute the picture", [&] {
        size_t size = 0;
        auto* data = static_cast<std::uint8_t*>(full_rgba(rgba.impl()).write_to_memory(&size));
        return Rgba(rgba.width(), rgba.height(), data, g_free);
    });
}

Picture Picture::computed() const {
    return guarded("cannot compute the picture", [&] { return make(impl_->image.copy_memory(), impl_->implied_alpha); });
}

Picture open(const std::filesystem::path& path) { return open_for_size(path, 0, 0); }

Picture open_for_size(const std::filesystem::path& path, int min_width, int min_height) {
    detail::ensure_started();
    return detail::cache().open(path.string(), min_width, min_height);
}

Rgba resized_pixels(const std::filesystem::path& path, int width, int height, Filter filter) {
    check_size(width, height);
    detail::ensure_started();
    std::optional<Rgba> pixels;
    const detail::WhileDecoding work = [&](const Picture& picture) {
        pixels = picture.to_rgba().resized(width, height, filter).pixels();
    };
    Picture picture = detail::cache().open(path.string(), width, height, &work);
    if (!pixels) work(picture);
    return std::move(*pixels);
}

void clear_cache() { detail::cache().clear(); }

}  // namespace vantrel::imaging
