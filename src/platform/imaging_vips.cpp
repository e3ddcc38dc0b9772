// The imaging facility on libvips.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <list>
#include <mutex>
#include <set>
#include <vips/vips8>

#include "core/errors.h"
#include "platform/imaging.h"

namespace vantrel::imaging {

struct Picture::Impl {
    vips::VImage image;
    // An opaque RGBA picture is kept as its three colour bands, so resizing
    // does not carry an alpha band of 255s along; it is added on the way out.
    bool implied_alpha = false;
};

namespace {

using vips::VImage;

void drop_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void ensure_started() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = VIPS_INIT("vantrel") == 0;
        if (!ok) return;
        // Its operation cache is keyed on the file name and would hand out a
        // changed file's old pixels; our own cache below checks the file.
        vips_cache_set_max(0);
        // A damaged file becomes an ImageError; the loaders' chatter on the
        // way there is of no use on the console.
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), drop_log,
                          nullptr);
    });
    if (!ok) throw ImageError("cannot start libvips");
}

std::string vips_message() {
    std::string text = vips_error_buffer();
    vips_error_clear();
    // One line, without the trailing newline.
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Runs fn, turning a libvips failure into an ImageError that names the file.
template <class F>
auto guarded(const std::string& what, F&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const vips::VError&) {
        std::string detail = vips_message();
        throw ImageError(what + (detail.empty() ? "" : ": " + detail));
    }
}

Picture make(VImage image, bool implied_alpha = false) {
    return Picture(std::make_shared<const Picture::Impl>(Picture::Impl{std::move(image), implied_alpha}));
}

// The four bands of an RGBA picture, alpha included.
VImage full_rgba(const Picture::Impl& rgba) {
    return rgba.implied_alpha ? rgba.image.bandjoin_const({255.0}) : rgba.image;
}

std::string nickname_of_loader(const char* type_name) {
    GType type = g_type_from_name(type_name);
    const char* nick = type ? vips_nickname_find(type) : nullptr;
    return nick ? nick : "";
}

// Loaders of numeric tables, not pictures: a .csv file would "open" as a tiny grey image.
bool is_table_loader(std::string_view nickname) {
    return nickname.starts_with("csvload") || nickname.starts_with("matrixload") || nickname.starts_with("matload");
}

// Formats that only the ImageMagick loader reads; it lists no suffixes of its own.
constexpr const char* kMagickSuffixes[] = {".bmp", ".ico", ".cur", ".tga", ".psd",
                                           ".pcx", ".xpm", ".dds", ".sgi", ".ras"};

// The index of an icon file's largest picture, -1 when the file is no icon.
// Its directory gives each entry's size (0 standing for 256); the loader
// counts the entries as pages in the same order.
int largest_icon_entry(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[6] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return -1;
    int count = head[4] | head[5] << 8;
    if (head[0] != 0 || head[1] != 0 || (head[2] != 1 && head[2] != 2) || head[3] != 0 || count == 0) return -1;
    int best = -1;
    long long best_area = 0;
    for (int i = 0; i < count; ++i) {
        unsigned char entry[16];
        if (!in.read(reinterpret_cast<char*>(entry), sizeof entry)) return -1;
        long long area = 1LL * (entry[0] ? entry[0] : 256) * (entry[1] ? entry[1] : 256);
        if (area > best_area) best_area = area, best = i;
    }
    return best;
}

// What tells one version of a file from the next.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_sec = 0;
    long mtime_nsec = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        int err = errno;
        std::string what = std::string(std::strerror(err)) + ": '" + path + "'";
        if (err == ENOENT || err == ENOTDIR) throw FileNotFoundError(what);
        throw ImageError(what);
    }
    if (S_ISDIR(st.st_mode)) throw ImageError("Is a directory, not a picture: '" + path + "'");
    return Stamp{st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

// Each decoding reads the file once, top to bottom, into memory.
vips::VOption* load_options() {
    return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
}

std::string cannot_read(const std::string& path) { return "cannot read '" + path + "' as a picture"; }

// How much smaller than its size a file may be decoded for a caller that needs
// at least min_width x min_height (0 x 0: full size). Only JPEG can do it.
int shrink_for(bool shrinkable, int width, int height, int min_width, int min_height) {
    if (!shrinkable || min_width <= 0 || min_height <= 0) return 1;
    for (int shrink : {8, 4, 2}) {
        // libjpeg rounds scaled sizes up.
        if ((width + shrink - 1) / shrink >= min_width && (height + shrink - 1) / shrink >= min_height) return shrink;
    }
    return 1;
}

struct Decoded {
    VImage image;
    int shrink = 1;
    bool shrinkable = false;
    int full_width = 0, full_height = 0;
};

Decoded decode(const std::string& path, int min_width, int min_height) {
    return guarded(cannot_read(path), [&] {
        const char* loader = vips_foreign_find_load(path.c_str());
        if (!loader) {
            std::string detail = vips_message();
            throw ImageError(cannot_read(path) + (detail.empty() ? "" : ": " + detail));
        }
        std::string nick = nickname_of_loader(loader);
        if (is_table_loader(nick)) throw ImageError(cannot_read(path) + ": a table of numbers, not a picture");

        Decoded out;
        if (int entry = nick.starts_with("magickload") ? largest_icon_entry(path) : -1; entry >= 0) {
            // An icon holds one picture per size; the largest serves every use best.
            out.image = VImage::new_from_file(path.c_str(), load_options()->set("page", entry)).copy_memory();
            out.full_width = out.image.width();
            out.full_height = out.image.height();
            return out;
        }
        VImage header = VImage::new_from_file(path.c_str(), load_options());
        out.shrinkable = nick == "jpegload";
        out.full_width = header.width();
        out.full_height = header.height();
        out.shrink = shrink_for(out.shrinkable, out.full_width, out.full_height, min_width, min_height);
        out.image = out.shrink > 1
                        ? VImage::new_from_file(path.c_str(), load_options()->set("shrink", out.shrink)).copy_memory()
                        : header.copy_memory();
        return out;
    });
}

// Decoded pictures by file and scale, most recently used first.
class Cache {
public:
    Picture open(const std::string& path, int min_width, int min_height) {
        Stamp stamp;
        try {
            stamp = stamp_of(path);
        } catch (...) {
            forget(path);
            throw;
        }
        {
            std::lock_guard lock(mutex_);
            // Drop what an earlier version of the file left.
            entries_.remove_if([&](const Entry& e) { return e.path == path && !(e.stamp == stamp); });
            if (Entry* known = find(path, -1)) {
                int shrink =
                    shrink_for(known->shrinkable, known->full_width, known->full_height, min_width, min_height);
                if (Entry* hit = find(path, shrink)) return hit->picture;
            }
        }
        // Decoded outside the lock: another thread's redraw need not wait for this file.
        Decoded decoded;
        try {
            decoded = decode(path, min_width, min_height);
        } catch (...) {
            forget(path);
            throw;
        }
        Entry entry{path,
                    stamp,
                    decoded.shrink,
                    decoded.shrinkable,
                    decoded.full_width,
                    decoded.full_height,
                    make(decoded.image),
                    VIPS_IMAGE_SIZEOF_IMAGE(decoded.image.get_image())};
        std::lock_guard lock(mutex_);
        entries_.remove_if(
            [&](const Entry& e) { return e.path == path && (e.shrink == entry.shrink || !(e.stamp == stamp)); });
        entries_.push_front(entry);
        trim();
        return entry.picture;
    }

    void forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        entries_.remove_if([&](const Entry& e) { return e.path == path; });
    }

    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    struct Entry {
        std::string path;
        Stamp stamp;
        int shrink;
        bool shrinkable;
        int full_width, full_height;
        Picture picture;
        size_t bytes;
    };
    static constexpr size_t kBudget = 256u << 20;
    static constexpr size_t kMaxEntries = 32;

    // An entry of path at that shrink (any shrink for -1), moved to the front.
    Entry* find(const std::string& path, int shrink) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->path == path && (shrink < 0 || it->shrink == shrink)) {
                entries_.splice(entries_.begin(), entries_, it);
                return &entries_.front();
            }
        }
        return nullptr;
    }

    // Keeps the newest entry whatever its size.
    void trim() {
        size_t total = 0, count = 0;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (count > 0 && (total + it->bytes > kBudget || count + 1 > kMaxEntries)) {
                it = entries_.erase(it);
                continue;
            }
            total += it->bytes;
            ++count;
            ++it;
        }
    }

    std::mutex mutex_;
    std::list<Entry> entries_;
};

Cache& cache() {
    static Cache instance;
    return instance;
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
    if (width < 1 || height < 1)
        throw std::invalid_argument("picture size must be positive: " + std::to_string(width) + "x" +
                                    std::to_string(height));
    const VImage& in = impl_->image;
    if (width == in.width() && height == in.height()) return *this;
    VipsKernel kernel = filter == Filter::bicubic ? VIPS_KERNEL_CUBIC : VIPS_KERNEL_LANCZOS3;
    return guarded("cannot resize the picture", [&] {
        auto scale = [&](const VImage& image) {
            return image.resize(double(width) / in.width(),
                                VImage::option()->set("vscale", double(height) / in.height())->set("kernel", kernel));
        };
        if (impl_->implied_alpha) return make(scale(in), true);
        if (in.has_alpha()) {
            VipsBandFormat format = in.format();
            VImage out = scale(in.premultiply().cast(format)).unpremultiply().cast(format);
            return make(out.copy(VImage::option()->set("interpretation", in.interpretation())));
        }
        return make(scale(in));
    });
}

Picture Picture::drawn_over(const Picture& base, int x, int y) const {
    Picture under = base.to_rgba(), over = to_rgba();
    return guarded("cannot combine the pictures", [&] {
        VImage out =
            full_rgba(under.impl())
                .composite2(full_rgba(over.impl()), VIPS_BLEND_MODE_OVER, VImage::option()->set("x", x)->set("y", y));
        if (out.format() != VIPS_FORMAT_UCHAR) out = out.cast(VIPS_FORMAT_UCHAR);
        return make(out);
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
    ensure_started();
    return cache().open(path.string(), min_width, min_height);
}

const std::vector<std::string>& readable_extensions() {
    static const std::vector<std::string> list = [] {
        ensure_started();
        std::vector<std::string> out;
        std::set<std::string> seen;
        auto add = [&](std::string suffix) {
            std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (suffix.size() > 1 && suffix[0] == '.' && seen.insert(suffix).second) out.push_back(suffix);
        };
        auto visit = +[](VipsForeignClass* loader, void* a, void*) -> void* {
            std::string nick = VIPS_OBJECT_CLASS(loader)->nickname;
            if (!is_table_loader(nick) && loader->suffs)
                for (const char* const* s = loader->suffs; *s; ++s) (*static_cast<decltype(add)*>(a))(*s);
            return nullptr;
        };
        vips_foreign_map("VipsForeignLoad", reinterpret_cast<VipsSListMap2Fn>(visit), &add, nullptr);
        if (vips_type_find("VipsForeignLoad", "magickload") != 0)
            for (const char* s : kMagickSuffixes) add(s);
        return out;
    }();
    return list;
}

Picture render_svg(std::string_view svg) {
    ensure_started();
    return guarded("cannot render the drawing", [&] {
        VipsBlob* blob = vips_blob_copy(svg.data(), svg.size());
        VImage image;
        try {
            image = VImage::svgload_buffer(blob, VImage::option()->set("access", VIPS_ACCESS_RANDOM)).copy_memory();
        } catch (...) {
            vips_area_unref(VIPS_AREA(blob));
            throw;
        }
        vips_area_unref(VIPS_AREA(blob));
        return with_alpha(image);
    });
}

void clear_cache() { cache().clear(); }

}  // namespace vantrel::imaging
