// Reading PNG files with libpng.

#include "platform/imaging_png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace vantrel::imaging::detail {
namespace {

std::uint32_t be32(const std::uint8_t* p) {
    // PNG stores its integers big-endian.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct Source {
    const std::uint8_t* data;
    std::size_t size, at;
};

void read_from(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // `at` never passes `size`, so the subtraction cannot wrap. A short file goes to png_error,
    // which lands in stop() and longjmps back into read_rows.
    if (count > source->size - source->at) png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

// A fault ends the reading quietly (libvips then reads the file); warnings are of no use.
[[noreturn]] void stop(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void no_warnings(png_structp, png_const_charp) {}

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // The info struct is passed only once it exists; both are released however the reading ended.
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Everything libpng does between its setjmp and the end, with no C++ object
// alive across a longjmp out of it. `rows` holds a pointer to each output row.
bool read_rows(Reader& r, Source& source, PngPixels& out, std::vector<png_bytep>& rows) {
    // Any libpng fault longjmps back to this point and returns false. Only plain pointers and
    // references live in this frame, and out, rows and the Reader are cleaned up by their owners.
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &source, read_from);
#ifdef PNG_SKIP_sRGB_CHECK_PROFILE
    // Many files carry a broken sRGB profile; libvips reads them too.
    png_set_option(r.png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
#endif
    png_read_info(r.png, r.info);
    const int colour = png_get_color_type(r.png, r.info);
    const int depth = png_get_bit_depth(r.png, r.info);
    const bool palette = colour == PNG_COLOR_TYPE_PALETTE;
    // The colour type and depth are checked again from libpng's own reading of the header.
    if (!palette && !(depth == 8 && (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA))) return false;
    int bands = 3;
    if (palette) png_set_palette_to_rgb(r.png);
    // A tRNS chunk turns a palette or RGB file into 4 bands, while a palette without one stays at
    // 3.
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(r.png);
        bands = 4;
    } else if (colour == PNG_COLOR_TYPE_RGB_ALPHA) {
        bands = 4;
    }
    // Without this, an interlaced file would deliver only its first pass into the rows.
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    // The transforms must have produced exactly `bands` 8-bit channels, and rows must carry no
    // padding; otherwise the file is left to libvips.
    if (png_get_channels(r.png, r.info) != bands || png_get_bit_depth(r.png, r.info) != 8) return false;
    out.width = static_cast<int>(png_get_image_width(r.png, r.info));
    out.height = static_cast<int>(png_get_image_height(r.png, r.info));
    out.bands = bands;
    const std::size_t row = static_cast<std::size_t>(out.width) * bands;
    if (png_get_rowbytes(r.png, r.info) != row) return false;
    out.bytes.resize(row * out.height);
    rows.resize(out.height);
    // The row pointers aim into out.bytes, which must not be resized before png_read_image has
    // filled it.
    for (int y = 0; y < out.height; ++y) rows[y] = out.bytes.data() + row * y;
    png_read_image(r.png, rows.data());
    // The trailing chunks are read too, so a damaged end also gives false.
    png_read_end(r.png, nullptr);
    return true;
}

}  // namespace

std::optional<PngHeader> png_header(const std::uint8_t* data, std::size_t size) {
    // The signature, then IHDR: length, type, width, height, depth, colour type, ...
    if (size < 33 || png_sig_cmp(data, 0, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
    const std::uint32_t width = be32(data + 16), height = be32(data + 20);
    const int depth = data[24], colour = data[25];
    // The upper limit keeps both sides within int.
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) return std::nullopt;
    PngHeader out;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    // A palette of any depth, or 8-bit RGB or RGBA, is ours; grey and 16-bit files are not.
    out.ours = colour == PNG_COLOR_TYPE_PALETTE ||
               (depth == 8 && (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA));
    return out;
}

std::optional<PngPixels> read_png(const std::uint8_t* data, std::size_t size) {
    const std::optional<PngHeader> header = png_header(data, size);
    // Files that are not ours never reach libpng.
    if (!header || !header->ours) return std::nullopt;
    Reader r;
    // Errors go to stop(), which longjmps, so png_create_read_struct never returns to us on a
    // fault.
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stop, no_warnings);
    if (!r.png) return std::nullopt;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return std::nullopt;
    Source source{data, size, 0};
    PngPixels out;
    std::vector<png_bytep> rows;
    if (!read_rows(r, source, out, rows)) return std::nullopt;
    return out;
}

}  // namespace vantrel::imaging::detail
