// Pictures of either kind: what the public calls ask of them, and the
// helpers that need no libvips.

#include "platform/imaging_picture.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/imaging_decoded.h"

namespace vantrel::imaging {

// The delegation sets std::free as the deleter. calloc then gives zeroed pixels of at least one
// byte, and negative sizes are refused before allocating.
Rgba::Rgba(int width, int height) : Rgba(width, height, nullptr, std::free) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative picture size");
    bytes_.reset(static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(size(), 1), 1)));
    if (!bytes_) throw std::bad_alloc();
}

int Picture::width() const { return impl_->width(); }
int Picture::height() const { return impl_->height(); }
int Picture::bands() const { return impl_->bands(); }
bool Picture::has_alpha() const { return impl_->has_alpha(); }
Picture Picture::to_rgba() const { return impl_->to_rgba(*this); }

Picture Picture::resized(int width, int height, Filter filter) const {
    detail::check_size(width, height);
    // The same size hands back the same picture, sharing its Impl, without going to the Impl's
    // resize.
    if (width == this->width() && height == this->height()) return *this;
    return impl_->resized(*this, width, height, filter);
}

Rgba Picture::pixels() const { return impl_->pixels(*this); }
Picture Picture::computed() const { return impl_->computed(*this); }

namespace detail {

std::string one_line(std::string text) {
    // For example, "bad\nfile\n" becomes "bad file".
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void refuse_if_too_large(long long width, long long height, const std::string& what) {
    // The product is taken in long long, so two int sides cannot overflow. For example,
    // 20000x20000 = 4e8 passes kMostPixels and throws.
    if (width * height > kMostPixels)
        throw ImageError(what + ": " + std::to_string(width) + "x" + std::to_string(height) +
                         " is more pixels than a picture may have (" + std::to_string(kMostPixels) + ")");
}

void check_size(int width, int height) {
    if (width < 1 || height < 1)
        throw std::invalid_argument("picture size must be positive: " + std::to_string(width) + "x" +
                                    std::to_string(height));
}

std::string cannot_read(const std::string& path) { return "cannot read '" + path + "' as a picture"; }

int shrink_for(Shrinking kind, int width, int height, int min_width, int min_height) {
    // Icons, or any non-positive minimum, are decoded at full size.
    if (kind == Shrinking::none || min_width <= 0 || min_height <= 0) return 1;
    if (kind == Shrinking::jpeg) {
        // The largest shrink whose rounded-up size still covers the minimum is chosen. For
        // example, 4000x3000 for 600x400: 8 gives 500x375, which is too small, while 4 gives
        // 1000x750 and is taken.
        for (int shrink : {8, 4, 2}) {
            // libjpeg rounds scaled sizes up.
            if ((width + shrink - 1) / shrink >= min_width && (height + shrink - 1) / shrink >= min_height)
                return shrink;
        }
        return 1;
    }
    // The size is kept at least twice the minimum on both axes. For example, 4000x3000 for 600x400
    // gives min(4000/1200, 3000/800) = min(3,3) = 3, and never less than 1.
    return std::max(1, std::min(width / (2 * min_width), height / (2 * min_height)));
}

}  // namespace detail
}  // namespace vantrel::imaging
