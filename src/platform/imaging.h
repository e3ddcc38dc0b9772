#pragma once
// The imaging facility: open picture files, convert them to 8-bit RGBA and
// resize them. Decoded pictures are kept while their file stays the same, so
// redrawing at a new size does not decode the file again. Safe to use from
// any thread; a Picture is immutable and cheap to copy.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::imaging {

namespace detail {
struct PictureParts;
}

// A file that exists but is not a picture we can read, or a damaged one.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Filter { lanczos, bicubic };

// 8-bit RGBA, 4 bytes a pixel, rows top to bottom without padding. Holds
// the buffer the pixels were computed into, so handing them on copies nothing.
class Rgba {
public:
    Rgba() = default;
    // width x height transparent black pixels.
    Rgba(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t size() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4; }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }

private:
    friend struct detail::PictureParts;
    using Free = void (*)(void*);
    Rgba(int width, int height, std::uint8_t* adopted, Free free) : width_(width), height_(height), bytes_(adopted, free) {}
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<std::uint8_t, Free> bytes_{nullptr, nullptr};
};

class Picture {
public:
    struct Impl;
    explicit Picture(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

    int width() const;
    int height() const;
    int bands() const;
    bool has_alpha() const;

    // 8-bit sRGB with an alpha band (opaque when the source had none).
    Picture to_rgba() const;
    // Exactly width x height, the aspect ratio not kept. Alpha is resampled
    // premultiplied, so transparent edges keep their colour.
    Picture resized(int width, int height, Filter filter = Filter::lanczos) const;
    // The pixels as RGBA (converted when this picture is not RGBA yet).
    Rgba pixels() const;
    // Pictures are worked out when their pixels are asked for, each time;
    // this one is worked out now and kept, for a picture used again and again.
    Picture computed() const;

    // Two pictures from one decoding of a file share this.
    const Impl* identity() const { return impl_.get(); }
    const Impl& impl() const { return *impl_; }

private:
    friend struct detail::PictureParts;
    std::shared_ptr<const Impl> impl_;
};

// Opens the picture file at path. Throws vantrel::FileNotFoundError when
// nothing is there and ImageError when it cannot be read as a picture or
// has more than 100 million pixels. An .ico file gives its largest entry; a
// file of several pages, its first page.
Picture open(const std::filesystem::path& path);

// Like open(path), for a caller that shrinks the picture to min_width x
// min_height next: a JPEG may then be decoded at 1/2, 1/4 or 1/8 of its size,
// never below the size asked; other formats at a size of at least twice the
// one asked. Much faster for large photos, and much less memory.
Picture open_for_size(const std::filesystem::path& path, int min_width, int min_height);

// Like open(path), for a thread that must leave the imaging module unstarted
// (its start sets an environment variable, which other threads may be
// reading): nullopt when the picture is one the module would read, or too
// large to be resized without it. A picture given here is resized to sizes up
// to 512 x 512 without starting the module.
std::optional<Picture> open_without_module(const std::filesystem::path& path);

// open_for_size(path, width, height).to_rgba().resized(width, height, filter).pixels(),
// except that a picture not kept yet is resized while it is being decoded.
Rgba resized_pixels(const std::filesystem::path& path, int width, int height, Filter filter);

// The readable file extensions, lower case with the leading dot (".png"),
// without repeats.
const std::vector<std::string>& readable_extensions();

// Lays `over` on `base` with its top-left corner at (x, y), blended by alpha
// ("over"); what falls outside base is left out.
void draw_over(Rgba& base, const Rgba& over, int x, int y);

// PNG pictures of 8-bit colour or a palette, and icons of such pictures or of
// 32-bit bitmaps, are read without libvips; everything else goes to the
// imaging module beside the program (vantrel-imaging.so), which holds
// libvips and is loaded when a picture first needs it. libvips starts without
// the loaders that come as its modules (HEIF, JPEG XL, PDF, slides,
// ImageMagick's), whose loading takes longer than the rest of its start: the
// first use that may need one of them loads them, as does
// load_all_formats_in_background().

// Loads the imaging module and starts libvips now, without those loaders.
// Throws ImageError when the module cannot be loaded or libvips cannot start.
// Best called while the process has a single thread: libvips's start sets an
// environment variable.
void start_with_common_formats();

// Loads the loaders start_with_common_formats() left out, on a thread of its own.
void load_all_formats_in_background();

// Forgets every decoded picture kept so far.
void clear_cache();

}  // namespace vantrel::imaging
