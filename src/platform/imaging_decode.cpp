// Decoding picture files, and resizing a picture while it is decoded.

#include "platform/imaging_decode.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/imaging_icon.h"
#include "platform/imaging_impl.h"
#include "platform/imaging_start.h"

namespace vantrel::imaging::detail {
namespace {

using vips::VImage;

// Each decoding reads the file once, top to bottom, into memory.
vips::VOption* load_options() {
    return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
}

Shrinking shrinking_of(std::string_view loader) {
    if (loader.starts_with("jpegload")) return Shrinking::jpeg;
    for (std::string_view scaled : {"webpload", "svgload", "pdfload"})
        if (loader.starts_with(scaled)) return Shrinking::scaled;
    return Shrinking::boxed;
}

// `in` at 1/shrink of its size, each pixel the mean of a box of them; alpha
// premultiplied meanwhile, so transparent pixels lend no colour.
VImage boxed(const VImage& in, int shrink) {
    if (!in.has_alpha()) return in.shrink(shrink, shrink);
    const VipsBandFormat format = in.format();
    return in.premultiply()
        .shrink(shrink, shrink)
        .unpremultiply()
        .cast(format)
        .copy(VImage::option()->set("interpretation", in.interpretation()));
}

// How far a decoding has come, for a reader of the rows done so far. Held by
// both the decoding and the picture the reader works on, as either may end first.
struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    int rows = 0;
    bool failed = false;
    // The work on the rows has failed: the rest need not be decoded.
    bool abandoned = false;
};
using SharedProgress = std::shared_ptr<Progress>;

// A region of the picture being decoded, once its rows are there.
int following_generate(VipsRegion* out, void* seq, void*, void* vprogress, gboolean*) {
    Progress& progress = **static_cast<SharedProgress*>(vprogress);
    const VipsRect& area = out->valid;
    {
        std::unique_lock lock(progress.mutex);
        progress.changed.wait(lock, [&] { return progress.rows >= VIPS_RECT_BOTTOM(&area) || progress.failed; });
        if (progress.rows < VIPS_RECT_BOTTOM(&area)) return -1;
    }
    auto* in = static_cast<VipsRegion*>(seq);
    if (vips_region_prepare(in, &area) != 0) return -1;
    return vips_region_region(out, in, &area, area.left, area.top);
}

// `decoded` (a memory image still being filled) as a picture whose pixels
// wait for their rows, as `progress` reports them.
VImage following(const VImage& decoded, const SharedProgress& progress) {
    VImage out(vips_image_new());
    VipsImage* raw = out.get_image();
    if (vips_image_pipelinev(raw, VIPS_DEMAND_STYLE_ANY, decoded.get_image(), nullptr) != 0) throw vips::VError();
    auto* held = new SharedProgress(progress);
    g_object_set_data_full(G_OBJECT(raw), "vantrel-progress", held,
                           [](gpointer p) { delete static_cast<SharedProgress*>(p); });
    g_object_set_data_full(G_OBJECT(raw), "vantrel-input", g_object_ref(decoded.get_image()), g_object_unref);
    if (vips_image_generate(raw, vips_start_one, following_generate, vips_stop_one, decoded.get_image(), held) != 0)
        throw vips::VError();
    return out;
}

// The picture in memory, and what it takes there.
void keep(Decoded& out, const VImage& image) {
    out.bytes = VIPS_IMAGE_SIZEOF_IMAGE(image.get_image());
    out.picture = make(image);
}

// The largest picture of an icon, when it is what icon editors write today:
// a PNG, or a 32-bit bitmap. nullopt for anything else, which then goes to
// ImageMagick. Throws ImageError naming `what` for a PNG entry of too many pixels.
std::optional<VImage> icon_picture(std::istream& in, const IconEntry& entry, const std::string& what) {
    std::optional<std::vector<std::uint8_t>> data = icon_entry_bytes(in, entry);
    if (!data) return std::nullopt;
    if (is_png(data->data(), data->size())) {
        VImage png = VImage::new_from_buffer(
            data->data(), data->size(), "",
            VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR));
        refuse_if_too_large(png.width(), png.height(), what);
        return png.copy_memory();  // before `data` goes
    }
    std::optional<IconBitmap> bitmap = bitmap_icon(*data);
    if (!bitmap) return std::nullopt;
    VImage image = VImage::new_from_memory(bitmap->rgba.data(), bitmap->rgba.size(), bitmap->width, bitmap->height, 4,
                                           VIPS_FORMAT_UCHAR);
    return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)).copy_memory();
}

Decoded whole(VImage image, const WhileDecoding* also) {
    Decoded out;
    keep(out, read_into_memory(image, also));
    out.full_width = out.picture.width();
    out.full_height = out.picture.height();
    return out;
}

}  // namespace

VImage read_into_memory(const VImage& image, const WhileDecoding* also) {
    constexpr int kStrip = 64;
    VImage out(vips_image_new_memory());
    if (vips_image_pipelinev(out.get_image(), VIPS_DEMAND_STYLE_THINSTRIP, image.get_image(), nullptr) != 0 ||
        vips_image_write_prepare(out.get_image()) != 0)
        throw vips::VError();
    std::unique_ptr<VipsRegion, void (*)(gpointer)> region(vips_region_new(image.get_image()), g_object_unref);
    if (!region) throw vips::VError();

    SharedProgress progress;
    std::thread follower;
    std::exception_ptr follower_failed;
    if (also) {
        progress = std::make_shared<Progress>();
        follower = std::thread([also, picture = following(out, progress), progress, &follower_failed] {
            try {
                (*also)(make(picture));
            } catch (...) {
                follower_failed = std::current_exception();
                std::lock_guard lock(progress->mutex);
                progress->abandoned = true;
            }
            vips_thread_shutdown();
        });
    }
    // Whether the decoding goes on.
    auto report = [&](int rows, bool failed) {
        if (!progress) return true;
        bool abandoned = false;
        {
            std::lock_guard lock(progress->mutex);
            progress->rows = rows;
            progress->failed = failed;
            abandoned = progress->abandoned;
        }
        progress->changed.notify_all();
        return !abandoned;
    };

    const std::size_t line = VIPS_IMAGE_SIZEOF_LINE(out.get_image());
    int done = 0;
    try {
        while (done < image.height()) {
            VipsRect strip{0, done, image.width(), std::min(kStrip, image.height() - done)};
            if (vips_region_prepare(region.get(), &strip) != 0) throw vips::VError();
            for (int y = done; y < done + strip.height; ++y)
                std::memcpy(VIPS_IMAGE_ADDR(out.get_image(), 0, y), VIPS_REGION_ADDR(region.get(), 0, y), line);
            done += strip.height;
            if (!report(done, false)) break;
        }
    } catch (...) {
        report(done, true);
        if (follower.joinable()) follower.join();
        throw;
    }
    if (follower.joinable()) follower.join();
    if (follower_failed) std::rethrow_exception(follower_failed);
    return out;
}

Decoded decode_with_vips(const std::string& path, int min_width, int min_height, const WhileDecoding* also) {
    return guarded(cannot_read(path), [&] {
        std::ifstream file(path, std::ios::binary);
        const std::optional<IconEntry> icon = largest_icon_entry(file);
        if (std::optional<VImage> picture = icon ? icon_picture(file, *icon, cannot_read(path)) : std::nullopt)
            return whole(*picture, also);
        const char* loader = vips_foreign_find_load(path.c_str());
        if (!loader || !is_common_loader(nickname_of_loader(loader))) {
            ensure_all_formats();
            vips_error_clear();
            loader = vips_foreign_find_load(path.c_str());
        }
        if (!loader) {
            std::string detail = vips_message();
            throw ImageError(cannot_read(path) + (detail.empty() ? "" : ": " + detail));
        }
        std::string nick = nickname_of_loader(loader);
        if (is_table_loader(nick)) throw ImageError(cannot_read(path) + ": a table of numbers, not a picture");

        if (int entry = icon && nick.starts_with("magickload") ? icon->index : -1; entry >= 0) {
            // An icon holds one picture per size; the largest serves every use best.
            VImage page = VImage::new_from_file(path.c_str(), load_options()->set("page", entry));
            refuse_if_too_large(page.width(), page.height(), cannot_read(path));
            return whole(page, also);
        }
        VImage header = VImage::new_from_file(path.c_str(), load_options());
        refuse_if_too_large(header.width(), header.height(), cannot_read(path));
        Decoded out;
        out.kind = shrinking_of(nick);
        out.full_width = header.width();
        out.full_height = header.height();
        out.shrink = shrink_for(out.kind, out.full_width, out.full_height, min_width, min_height);
        VImage image = header;
        if (out.shrink > 1) {
            switch (out.kind) {
                case Shrinking::jpeg:
                    image = VImage::new_from_file(path.c_str(), load_options()->set("shrink", out.shrink));
                    break;
                case Shrinking::scaled:
                    image = VImage::new_from_file(path.c_str(), load_options()->set("scale", 1.0 / out.shrink));
                    break;
                default:
                    image = boxed(header, out.shrink);
                    break;
            }
        }
        keep(out, read_into_memory(image, also));
        return out;
    });
}

}  // namespace vantrel::imaging::detail
