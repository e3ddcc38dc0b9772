// The imaging facility's calls, and the pictures read without libvips: PNGs
// of 8-bit colour or a palette, and icons of such PNGs or of 32-bit bitmaps.
// Anything else goes to the imaging module.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "platform/imaging.h"
#include "platform/imaging_backend.h"
#include "platform/imaging_cache.h"
#include "platform/imaging_icon.h"
#include "platform/imaging_picture.h"
#include "platform/imaging_png.h"
#include "platform/imaging_resample.h"

namespace vantrel::imaging {
namespace detail {
namespace {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// 8-bit sRGB pixels in memory, 3 bands or 4 with alpha, answering as a
// picture of the imaging module would: small pictures are resized here with
// the same resamplers, larger ones by the module.
struct BufferPicture final : Picture::Impl {
    // The pixel buffer is held through a shared pointer, so to_rgba() and the implied-alpha
    // picture reuse the same bytes instead of copying them. With implied_alpha the picture answers
    // as 4 bands while the buffer keeps 3 bytes a pixel.
    BufferPicture(int width, int height, int bands, bool implied_alpha, Bytes bytes)
        : w(width), h(height), own_bands(bands), implied_alpha(implied_alpha), bytes(std::move(bytes)) {}

    int width() const override { return w; }
    int height() const override { return h; }
    // The implied band counts here: 3 own bands with implied_alpha answer 4.
    int bands() const override { return own_bands + (implied_alpha ? 1 : 0); }
    bool has_alpha() const override { return implied_alpha || own_bands == 4; }

    // A picture with a real or implied alpha band is handed back as it is. Otherwise a second
    // picture over the same bytes only sets implied_alpha, so no pixels are touched.
    Picture to_rgba(const Picture& self) const override {
        if (implied_alpha || own_bands == 4) return self;
        return Picture(std::make_shared<const BufferPicture>(w, h, own_bands, true, bytes));
    }

    // The resize stays here only when both the source area and the target area are within
    // kSmallPicture; the products are computed in long. Premultiplied resampling is asked for only
    // when the buffer really has 4 bands. An implied band is still just 255s and is added on
    // output. Anything larger is wrapped as a picture of the backend and resized there.
    Picture resized(const Picture&, int width, int height, Filter filter) const override {
        if (long{w} * h <= kSmallPicture && long{width} * height <= kSmallPicture) {
            auto out = std::make_shared<const std::vector<std::uint8_t>>(
                resample(bytes->data(), w, h, own_bands, width, height, filter, own_bands == 4));
            return Picture(std::make_shared<const BufferPicture>(width, height, own_bands, implied_alpha, out));
        }
        return backend().picture_of(bytes->data(), w, h, own_bands, implied_alpha).resized(width, height, filter);
    }

    Rgba pixels(const Picture&) const override {
        const std::size_t count = static_cast<std::size_t>(w) * h;
        // At least one byte is allocated, so a picture of no pixels still gets a non-null buffer.
        // The Rgba owns it through std::free before the copy starts.
        auto* out = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(count * 4, 1)));
        if (!out) throw std::bad_alloc();
        Rgba rgba = PictureParts::adopt(w, h, out, std::free);
        const std::uint8_t* in = bytes->data();
        if (own_bands == 4) {
            std::memcpy(out, in, count * 4);
        } else {
            // Three-band pixels, with or without implied alpha, get an opaque 255 as their fourth
            // byte.
            for (std::size_t i = 0; i < count; ++i, in += 3, out += 4)
                out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
        }
        return rgba;
    }

    // The pixels already sit in memory, so there is nothing left to compute.
    Picture computed(const Picture& self) const override { return self; }

    int w, h, own_bands;
    bool implied_alpha;
    Bytes bytes;
};

// The shrink stays at 1, so the full size is the decoded size. kept_while_held marks it as cheap
// to read again.
Decoded in_memory(int width, int height, int bands, std::vector<std::uint8_t> bytes, Shrinking kind) {
    Decoded out;
    out.bytes = bytes.size();
    out.picture = Picture(std::make_shared<const BufferPicture>(
        width, height, bands, false, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))));
    out.kind = kind;
    out.full_width = width;
    out.full_height = height;
    out.kept_while_held = true;
    return out;
}

// An icon's largest entry, when it is a PNG of ours or a 32-bit bitmap.
std::optional<Decoded> own_icon(std::istream& file, const IconEntry& entry, const std::string& path) {
    // Entries that cannot be read give nullopt, which leaves the whole file to the module.
    std::optional<std::vector<std::uint8_t>> data = icon_entry_bytes(file, entry);
    if (!data) return std::nullopt;
    // The pixel count is checked from the PNG header before libpng runs. An oversized entry throws
    // instead of falling back, so the module never tries it either.
    if (is_png(data->data(), data->size())) {
        std::optional<PngHeader> header = png_header(data->data(), data->size());
        if (!header) return std::nullopt;
        refuse_if_too_large(header->width, header->height, cannot_read(path));
        std::optional<PngPixels> png = read_png(data->data(), data->size());
        if (!png) return std::nullopt;
        return in_memory(png->width, png->height, png->bands, std::move(png->bytes), Shrinking::none);
    }
    // A non-PNG entry must be an uncompressed 32-bit bitmap; anything else goes to the module.
    std::optional<IconBitmap> bitmap = bitmap_icon(*data);
    if (!bitmap) return std::nullopt;
    return in_memory(bitmap->width, bitmap->height, 4, std::move(bitmap->rgba), Shrinking::none);
}

// The picture of path when we read it ourselves at the size asked; nullopt
// leaves it to the module. Throws ImageError for a picture of too many pixels.
std::optional<Decoded> decode_ourselves(const std::string& path, int min_width, int min_height) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // When the file has an icon directory, its largest entry alone decides; the PNG path below is
    // not tried.
    if (std::optional<IconEntry> icon = largest_icon_entry(file)) return own_icon(file, *icon, path);

    std::uint8_t head[33];
    // Reading the icon directory may have left eof or fail set, and seekg would fail while they
    // stand.
    file.clear();
    // 33 bytes are what png_header() needs, so shorter files go to the module.
    if (!file.seekg(0) || !file.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
    std::optional<PngHeader> header = png_header(head, sizeof head);
    if (!header) return std::nullopt;
    refuse_if_too_large(header->width, header->height, cannot_read(path));
    // Pictures shrunk while they are decoded are the module's.
    if (!header->ours || shrink_for(Shrinking::boxed, header->width, header->height, min_width, min_height) > 1)
        return std::nullopt;
    file.seekg(0);
    // The whole file is read into memory because read_png works on a buffer.
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::optional<PngPixels> png = read_png(data.data(), data.size());
    if (!png) return std::nullopt;
    // The kind is boxed although nothing was shrunk, as the module would have shrunk this PNG.
    return in_memory(png->width, png->height, png->bands, std::move(png->bytes), Shrinking::boxed);
}

}  // namespace

Decoded decode(const std::string& path, int min_width, int min_height, const WhileDecoding* also) {
    // Work beside the decoding is for backgrounds and photos, which libvips decodes as the rows arrive.
    if (!also)
        if (std::optional<Decoded> own = decode_ourselves(path, min_width, min_height)) return std::move(*own);
    return backend().decode(path, min_width, min_height, also);
}

}  // namespace detail

// A minimum of 0x0 means full size, since shrink_for then gives 1.
Picture open(const std::filesystem::path& path) { return open_for_size(path, 0, 0); }

std::optional<Picture> open_without_module(const std::filesystem::path& path) {
    struct NeedsModule {};
    // The requested size is ignored and the file is always decoded whole. Instead of falling back
    // to the module, the decoder throws the local NeedsModule, which is answered with nullopt
    // below.
    const detail::Cache::Decoder ours = [](const std::string& file, int, int, const detail::WhileDecoding*) {
        std::optional<detail::Decoded> own = detail::decode_ourselves(file, 0, 0);
        if (!own) throw NeedsModule{};
        return std::move(*own);
    };
    try {
        Picture picture = detail::cache().open_with(ours, path.string(), 0, 0);
        // Larger pictures would need the module as soon as they are resized (see
        // BufferPicture::resized), so they are refused as well.
        if (long{picture.width()} * picture.height() > detail::kSmallPicture) return std::nullopt;
        return picture;
    } catch (const NeedsModule&) {
        return std::nullopt;
    }
}

Picture open_for_size(const std::filesystem::path& path, int min_width, int min_height) {
    return detail::cache().open(path.string(), min_width, min_height);
}

Rgba resized_pixels(const std::filesystem::path& path, int width, int height, Filter filter) {
    // Bad sizes throw before anything is decoded.
    detail::check_size(width, height);
    std::optional<Rgba> pixels;
    const detail::WhileDecoding work = [&](const Picture& picture) {
        pixels = picture.to_rgba().resized(width, height, filter).pixels();
    };
    // `work` may run during decoding and fill `pixels`. When it did not run, for instance for our
    // own decode or a picture the cache already had, it runs here on the finished picture.
    Picture picture = detail::cache().open(path.string(), width, height, &work);
    if (!pixels) work(picture);
    return std::move(*pixels);
}

const std::vector<std::string>& readable_extensions() {
    // The list is taken once, and the first call loads the module. When backend() throws, the
    // static stays uninitialised and a later call tries again.
    static const std::vector<std::string> list = detail::backend().readable_extensions();
    return list;
}

// backend() is called only for its side effect of loading and starting the module.
void start_with_common_formats() { detail::backend(); }

void load_all_formats_in_background() {
    // The thread is detached, so the caller never waits for it. thread_done() is reached only
    // after load_all_formats() returns normally.
    std::thread([] {
        try {
            detail::Backend& backend = detail::backend();
            backend.load_all_formats();
            backend.thread_done();
        } catch (const ImageError&) {
            // The first use reports it.
        }
    }).detach();
}

void clear_cache() { detail::cache().clear(); }

}  // namespace vantrel::imaging
