#pragma once
// What every kind of picture answers, and what the parts of the imaging
// facility share without libvips: pictures decoded here sit in plain memory,
// those of the imaging module in libvips images.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/imaging.h"

namespace vantrel::imaging {

struct Picture::Impl {
    virtual ~Impl() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int bands() const = 0;
    virtual bool has_alpha() const = 0;
    // `self` is the picture holding this, handed back where nothing changes.
    virtual Picture to_rgba(const Picture& self) const = 0;
    // The size is checked already.
    virtual Picture resized(const Picture& self, int width, int height, Filter filter) const = 0;
    virtual Rgba pixels(const Picture& self) const = 0;
    virtual Picture computed(const Picture& self) const = 0;
};

namespace detail {

struct PictureParts {
    static const std::shared_ptr<const Picture::Impl>& share(const Picture& picture) { return picture.impl_; }
    // Pixels computed into a buffer of our own, freed by `free`.
    static Rgba adopt(int width, int height, std::uint8_t* bytes, Rgba::Free free) {
        return Rgba(width, height, bytes, free);
    }
};

// One line, without the trailing newline.
std::string one_line(std::string text);

// Pictures of more pixels than this are refused before they are decoded: at
// 4 bytes a pixel the largest takes 400 MB, and a file of a few hundred
// kilobytes can claim thousands of times that.
constexpr long long kMostPixels = 100'000'000;

// Throws ImageError naming `what` when a width x height picture passes kMostPixels.
void refuse_if_too_large(long long width, long long height, const std::string& what);

// Throws std::invalid_argument unless both are positive.
void check_size(int width, int height);

std::string cannot_read(const std::string& path);

}  // namespace detail
}  // namespace vantrel::imaging
