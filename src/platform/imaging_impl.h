#pragma once
// What the parts of the imaging facility share: the insides of a Picture and
// the way a libvips failure becomes an ImageError.

#include <string>
#include <utility>
#include <vips/vips8>

#include "platform/imaging.h"

namespace vantrel::imaging {

struct Picture::Impl {
    vips::VImage image;
    // An opaque RGBA picture is kept as its three colour bands, so resizing
    // does not carry an alpha band of 255s along; it is added on the way out.
    bool implied_alpha = false;
};

namespace detail {

inline Picture make(vips::VImage image, bool implied_alpha = false) {
    return Picture(std::make_shared<const Picture::Impl>(Picture::Impl{std::move(image), implied_alpha}));
}

// One line, without the trailing newline.
std::string one_line(std::string text);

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

// Pictures of more pixels than this are refused before they are decoded: at
// 4 bytes a pixel the largest takes 400 MB, and a file of a few hundred
// kilobytes can claim thousands of times that.
constexpr long long kMostPixels = 100'000'000;

// Throws ImageError naming `what` when a width x height picture passes kMostPixels.
void refuse_if_too_large(long long width, long long height, const std::string& what);

}  // namespace detail
}  // namespace vantrel::imaging
