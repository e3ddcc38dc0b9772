#pragma once
// PNG files of 8-bit colour or a palette, read with libpng the way libvips's
// PNG loader reads them (palettes and transparency expanded, nothing else
// changed), so that such pictures need no libvips. Grey, 16-bit and anything
// libpng finds fault with are left to libvips, which decides how to read them
// or how to fail.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel::imaging::detail {

struct PngHeader {
    int width = 0, height = 0;
    // Whether read_png() takes the file.
    bool ours = false;
};

// From the file's first bytes (33 are enough); nullopt when they are no PNG header.
std::optional<PngHeader> png_header(const std::uint8_t* data, std::size_t size);

// sRGB rows top to bottom without padding, 3 bands or 4 with alpha.
struct PngPixels {
    int width = 0, height = 0, bands = 0;
    std::vector<std::uint8_t> bytes;
};

// The whole file in memory; nullopt unless png_header() says ours and libpng reads it without fault.
std::optional<PngPixels> read_png(const std::uint8_t* data, std::size_t size);

}  // namespace vantrel::imaging::detail
