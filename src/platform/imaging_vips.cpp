// The imaging facility on libvips.

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vips/vips8>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The loaders of the rarer formats (HEIF, JPEG XL, PDF, slides, ImageMagick's)
// are modules of libvips whose loading costs more than the rest of its start.
struct Start {
    std::once_flag core;
    bool ok = false;
    bool rest_deferred = false;
    std::once_flag rest;
};

Start& start_state() {
    static Start instance;
    return instance;
}

// The folder of libvips' modules: beside libvips itself, as it installs them.
std::string module_folder() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&vips_init), &info) || !info.dli_fname) return {};
    return std::filesystem::path(info.dli_fname).parent_path().string() + "/vips-modules-" +
           std::to_string(VIPS_MAJOR_VERSION) + "." + std::to_string(VIPS_MINOR_VERSION);
}

void start_core(bool defer_rest) {
    Start& s = start_state();
    std::call_once(s.core, [&] {
        // A VIPSHOME of the user's own names another installation: left alone.
        defer_rest = defer_rest && !std::getenv("VIPSHOME");
        // libvips loads its modules from below $VIPSHOME, and no folder can
        // exist below a device file. It keeps the folder it worked out, so
        // the modules are found again on our own.
        if (defer_rest) ::setenv("VIPSHOME", "/dev/null", 1);
        s.ok = VIPS_INIT("vantrel") == 0;
        if (defer_rest) ::unsetenv("VIPSHOME");
        if (!s.ok) return;
        s.rest_deferred = defer_rest;
        // Its operation cache is keyed on the file name and would hand out a
        // changed file's old pixels; our own cache below checks the file.
        vips_cache_set_max(0);
        // A damaged file becomes an ImageError; the loaders' chatter on the
        // way there is of no use on the console.
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), drop_log,
                          nullptr);
    });
    if (!s.ok) throw ImageError("cannot start libvips");
}

void ensure_started() { start_core(false); }

// Every loader there is, the modules' included.
void ensure_all_formats() {
    ensure_started();
    Start& s = start_state();
    if (!s.rest_deferred) return;
    std::call_once(s.rest, [] {
        std::error_code ec;
        std::vector<std::filesystem::path> modules;
        for (const auto& entry : std::filesystem::directory_iterator(module_folder(), ec))
            if (entry.path().extension() == "." G_MODULE_SUFFIX) modules.push_back(entry.path());
        std::sort(modules.begin(), modules.end());
        // Opening a module registers its loaders; they stay for the process.
        for (const auto& module : modules)
            if (GModule* m = g_module_open(module.c_str(), G_MODULE_BIND_LAZY)) g_module_make_resident(m);
    });
}

// A loader of the common formats, which none of the modules outranks.
bool is_common_loader(std::string_view nickname) {
    for (std::string_view common : {"jpegload", "pngload", "svgload", "gifload", "webpload"})
        if (nickname.starts_with(common)) return true;
    return false;
}

// One line, without the trailing newline.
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

// Runs fn, turning a libvips failure into an ImageError that names the file.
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

inline uint32_t le16(const unsigned char* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
inline uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

// An icon file's largest picture, as its directory tells it: its index (the
// ImageMagick loader counts the entries as pages in the same order), and
// where its bytes lie. Sizes of 0 stand for 256.
struct IconEntry {
    int index = -1;
    uint32_t size = 0, offset = 0;
};

// nullopt when the file is no icon.
std::optional<IconEntry> largest_icon_entry(std::ifstream& in) {
    unsigned char head[6] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
    const int count = static_cast<int>(le16(head + 4));
    if (head[0] != 0 || head[1] != 0 || (head[2] != 1 && head[2] != 2) || head[3] != 0 || count == 0)
        return std::nullopt;
    IconEntry best;
    long long best_area = 0;
    for (int i = 0; i < count; ++i) {
        unsigned char entry[16];
        if (!in.read(reinterpret_cast<char*>(entry), sizeof entry)) return std::nullopt;
        const long long area = 1LL * (entry[0] ? entry[0] : 256) * (entry[1] ? entry[1] : 256);
        if (area > best_area) best_area = area, best = {i, le32(entry + 8), le32(entry + 12)};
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
    // Opening a FIFO would wait for a writer for good.
    if (!S_ISREG(st.st_mode)) throw ImageError("Not a regular file, not a picture: '" + path + "'");
    return Stamp{st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

// Each decoding reads the file once, top to bottom, into memory.
vips::VOption* load_options() {
    return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
}

// The largest picture of an icon, when it is what icon editors write today:
// a PNG, or a 32-bit bitmap (its alpha band taken as it is, as ImageMagick
// reads it). Decoding those here keeps ImageMagick, slow to start, out of the
// program's start-up. nullopt for anything else, which then goes to
// ImageMagick.
std::optional<VImage> icon_picture(std::ifstream& in, const IconEntry& entry) {
    const uint32_t size = entry.size;
    constexpr uint32_t kLargest = 64u << 20;
    if (size < 40 || size > kLargest) return std::nullopt;
    std::vector<unsigned char> data(size);
    if (!in.seekg(entry.offset) || !in.read(reinterpret_cast<char*>(data.data()), size)) return std::nullopt;

    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(data.data(), kPng, sizeof kPng) == 0) {
        VImage png = VImage::new_from_buffer(data.data(), data.size(), "", load_options());
        return png.copy_memory();  // before `data` goes
    }
    // BITMAPINFOHEADER of an uncompressed 32-bit bitmap; its height counts the mask too.
    const int width = static_cast<int32_t>(le32(&data[4]));
    const int height = static_cast<int32_t>(le32(&data[8])) / 2;
    const uint32_t header = le32(&data[0]);
    if (header < 40 || header > size || le16(&data[12]) != 1 || le16(&data[14]) != 32 || le32(&data[16]) != 0 ||
        width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return std::nullopt;
    const size_t row = static_cast<size_t>(width) * 4;
    if (header + row * height > size) return std::nullopt;

    // Rows bottom to top, BGRA, to RGBA top to bottom.
    std::vector<unsigned char> rgba(row * height);
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = &data[header + row * (height - 1 - y)];
        unsigned char* dst = &rgba[row * y];
        for (int x = 0; x < width; ++x, src += 4, dst += 4) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
    }
    VImage image = VImage::new_from_memory(rgba.data(), rgba.size(), width, height, 4, VIPS_FORMAT_UCHAR);
    return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)).copy_memory();
}

std::string cannot_read(const std::string& path) { return "cannot read '" + path + "' as a picture"; }

// Work done on a picture while it is being decoded, on a thread of its own.
using WhileDecoding = std::function<void(const Picture&)>;

// How far a decoding has come, for a reader of the rows done so far.
struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    int rows = 0;
    bool failed = false;
};

// A region of the picture being decoded, once its rows are there.
int following_generate(VipsRegion* out, void* seq, void*, void* vprogress, gboolean*) {
    auto* progress = static_cast<Progress*>(vprogress);
    const VipsRect& area = out->valid;
    {
        std::unique_lock lock(progress->mutex);
        progress->changed.wait(lock, [&] { return progress->rows >= VIPS_RECT_BOTTOM(&area) || progress->failed; });
        if (progress->rows < VIPS_RECT_BOTTOM(&area)) return -1;
    }
    auto* in = static_cast<VipsRegion*>(seq);
    if (vips_region_prepare(in, &area) != 0) return -1;
    return vips_region_region(out, in, &area, area.left, area.top);
}

// `decoded` (a memory image still being filled) as a picture whose pixels
// wait for their rows; reports go to the Progress returned.
std::pair<VImage, Progress*> following(const VImage& decoded) {
    VImage out(vips_image_new());
    VipsImage* raw = out.get_image();
    if (vips_image_pipelinev(raw, VIPS_DEMAND_STYLE_ANY, decoded.get_image(), nullptr) != 0) throw vips::VError();
    auto* progress = new Progress;
    g_object_set_data_full(G_OBJECT(raw), "vantrel-progress", progress,
                           [](gpointer p) { delete static_cast<Progress*>(p); });
    g_object_set_data_full(G_OBJECT(raw), "vantrel-input", g_object_ref(decoded.get_image()), g_object_unref);
    if (vips_image_generate(raw, vips_start_one, following_generate, vips_stop_one, decoded.get_image(), progress) !=
        0)
        throw vips::VError();
    return {out, progress};
}

// The pixels of `image` in memory, worked out strip by strip in this thread.
// copy_memory() would hand the strips to vips's worker threads, but a decoder
// only goes top to bottom, so they mostly wait on one another. `also`, when
// given, runs meanwhile on the rows decoded so far; its failure is rethrown.
VImage read_into_memory(const VImage& image, const WhileDecoding* also) {
    constexpr int kStrip = 64;
    VImage out(vips_image_new_memory());
    if (vips_image_pipelinev(out.get_image(), VIPS_DEMAND_STYLE_THINSTRIP, image.get_image(), nullptr) != 0 ||
        vips_image_write_prepare(out.get_image()) != 0)
        throw vips::VError();
    std::unique_ptr<VipsRegion, void (*)(gpointer)> region(vips_region_new(image.get_image()), g_object_unref);
    if (!region) throw vips::VError();

    Progress* progress = nullptr;
    std::thread follower;
    std::exception_ptr follower_failed;
    if (also) {
        auto [picture, reports] = following(out);
        progress = reports;
        follower = std::thread([also, picture, &follower_failed] {
            try {
                (*also)(make(picture));
            } catch (...) {
                follower_failed = std::current_exception();
            }
            vips_thread_shutdown();
        });
    }
    auto report = [&](int rows, bool failed) {
        if (!progress) return;
        {
            std::lock_guard lock(progress->mutex);
            progress->rows = rows;
            progress->failed = failed;
        }
        progress->changed.notify_all();
    };

    const size_t line = VIPS_IMAGE_SIZEOF_LINE(out.get_image());
    int done = 0;
    try {
        while (done < image.height()) {
            VipsRect strip{0, done, image.width(), std::min(kStrip, image.height() - done)};
            if (vips_region_prepare(region.get(), &strip) != 0) throw vips::VError();
            for (int y = done; y < done + strip.height; ++y)
                std::memcpy(VIPS_IMAGE_ADDR(out.get_image(), 0, y), VIPS_REGION_ADDR(region.get(), 0, y), line);
            done += strip.height;
            report(done, false);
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

Decoded decode(const std::string& path, int min_width, int min_height, const WhileDecoding* also) {
    return guarded(cannot_read(path), [&] {
        Decoded out;
        std::ifstream file(path, std::ios::binary);
        const std::optional<IconEntry> icon = largest_icon_entry(file);
        if (std::optional<VImage> picture = icon ? icon_picture(file, *icon) : std::nullopt) {
            out.image = read_into_memory(*picture, also);
            out.full_width = out.image.width();
            out.full_height = out.image.height();
            return out;
        }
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
            out.image =
                read_into_memory(VImage::new_from_file(path.c_str(), load_options()->set("page", entry)), also);
            out.full_width = out.image.width();
            out.full_height = out.image.height();
            return out;
        }
        VImage header = VImage::new_from_file(path.c_str(), load_options());
        out.shrinkable = nick == "jpegload";
        out.full_width = header.width();
        out.full_height = header.height();
        out.shrink = shrink_for(out.shrinkable, out.full_width, out.full_height, min_width, min_height);
        out.image = read_into_memory(
            out.shrink > 1 ? VImage::new_from_file(path.c_str(), load_options()->set("shrink", out.shrink)) : header,
            also);
        return out;
    });
}

// Decoded pictures by file and scale, most recently used first.
class Cache {
public:
    // `also` runs on the picture while it is decoded; not when it was kept already.
    Picture open(const std::string& path, int min_width, int min_height, const WhileDecoding* also = nullptr) {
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
            decoded = decode(path, min_width, min_height, also);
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

// Resampling 8-bit pictures, opaque or premultiplied. vips's own passes
// (8.14) are slow at it: the horizontal one works pixel by pixel
// and band by band, the vertical one gains nothing from more threads. These
// are the same filters on SSE2 multiply-adds, two taps at a time, each pass
// an image of its own that vips computes on its threads.

// The kernels vips uses for VIPS_KERNEL_CUBIC (Catmull-Rom) and VIPS_KERNEL_LANCZOS3.
double kernel_at(Filter filter, double x) {
    x = std::fabs(x);
    if (filter == Filter::bicubic) {
        if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
        if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
        return 0;
    }
    if (x < 1e-9) return 1;
    if (x >= 3) return 0;
    const double px = M_PI * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Output column (or row) x is the sum of input ones first[x] ... first[x] + count - 1,
// weighted by weights[x * count ...] in units of 1 / kOne.
struct Taps {
    static constexpr int kShift = 14;
    static constexpr int kOne = 1 << kShift;
    int count = 0;
    std::vector<int> first;
    std::vector<std::int16_t> weights;
};

// Pixel centres line up as in vips; what falls outside the picture is its edge column repeated.
Taps taps_for(int in, int out, Filter filter) {
    const double scale = double(in) / out;
    const double stretch = std::max(1.0, scale);
    const double support = (filter == Filter::bicubic ? 2 : 3) * stretch;
    Taps taps;
    taps.count = std::min(in, static_cast<int>(std::ceil(2 * support)) + 1);
    taps.first.resize(out);
    taps.weights.assign(static_cast<size_t>(out) * taps.count, 0);
    for (int x = 0; x < out; ++x) {
        const double centre = (x + 0.5) * scale - 0.5;
        const int from = static_cast<int>(std::floor(centre - support)) + 1;
        const int to = static_cast<int>(std::ceil(centre + support)) - 1;
        const int lo = std::clamp(from, 0, in - 1), hi = std::clamp(to, 0, in - 1);
        std::vector<double> folded(hi - lo + 1, 0.0);
        double sum = 0;
        for (int j = from; j <= to; ++j) {
            const double w = kernel_at(filter, (j - centre) / stretch);
            folded[std::clamp(j, 0, in - 1) - lo] += w;
            sum += w;
        }
        const int start = std::min(lo, in - taps.count);
        taps.first[x] = start;
        std::int16_t* row = &taps.weights[static_cast<size_t>(x) * taps.count];
        int total = 0, largest = lo - start;
        for (int j = lo; j <= hi; ++j) {
            const int w = static_cast<int>(std::lround(folded[j - lo] / sum * Taps::kOne));
            row[j - start] = static_cast<std::int16_t>(w);
            total += w;
            if (std::abs(w) > std::abs(row[largest])) largest = j - start;
        }
        // Exactly one in all, so a flat colour stays what it was.
        row[largest] = static_cast<std::int16_t>(row[largest] + Taps::kOne - total);
    }
    return taps;
}

#if defined(__SSE2__)
// Two taps' weights side by side, for _mm_madd_epi16 on interleaved values.
inline __m128i weight_pair(const std::int16_t* weights, int t, int count) {
    const std::uint32_t first = static_cast<std::uint16_t>(weights[t]);
    const std::uint32_t second = t + 1 < count ? static_cast<std::uint16_t>(weights[t + 1]) : 0;
    return _mm_set1_epi32(static_cast<int>(first | second << 16));
}

inline __m128i rounded_sum() { return _mm_set1_epi32(Taps::kOne / 2); }

// 4 + 4 sums to 8 bytes, rounded and clamped to 0...255, in the low half.
inline __m128i to_bytes(__m128i lo, __m128i hi) {
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(lo, Taps::kShift), _mm_srai_epi32(hi, Taps::kShift));
    return _mm_packus_epi16(words, words);
}
#endif

inline std::uint8_t to_byte(std::int32_t sum) {
    return static_cast<std::uint8_t>(std::clamp(sum >> Taps::kShift, 0, 255));
}

// One output row of n bytes: `count` input rows from `src` on, `skip` bytes apart, weighted.
void filter_row(const std::uint8_t* src, size_t skip, const std::int16_t* weights, int count, std::uint8_t* out,
                size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i sum[4] = {rounded_sum(), rounded_sum(), rounded_sum(), rounded_sum()};
        const std::uint8_t* p = src + i;
        for (int t = 0; t < count; t += 2, p += 2 * skip) {
            const __m128i pair = weight_pair(weights, t, count);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = t + 1 < count ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + skip)) : zero;
            const __m128i a_lo = _mm_unpacklo_epi8(a, zero), a_hi = _mm_unpackhi_epi8(a, zero);
            const __m128i b_lo = _mm_unpacklo_epi8(b, zero), b_hi = _mm_unpackhi_epi8(b, zero);
            sum[0] = _mm_add_epi32(sum[0], _mm_madd_epi16(_mm_unpacklo_epi16(a_lo, b_lo), pair));
            sum[1] = _mm_add_epi32(sum[1], _mm_madd_epi16(_mm_unpackhi_epi16(a_lo, b_lo), pair));
            sum[2] = _mm_add_epi32(sum[2], _mm_madd_epi16(_mm_unpacklo_epi16(a_hi, b_hi), pair));
            sum[3] = _mm_add_epi32(sum[3], _mm_madd_epi16(_mm_unpackhi_epi16(a_hi, b_hi), pair));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_unpacklo_epi64(to_bytes(sum[0], sum[1]), to_bytes(sum[2], sum[3])));
    }
#endif
    for (; i < n; ++i) {
        std::int32_t sum = Taps::kOne / 2;
        for (int t = 0; t < count; ++t) sum += src[i + t * skip] * weights[t];
        out[i] = to_byte(sum);
    }
}

int rows_generate(VipsRegion* out, void* seq, void*, void* vtaps, gboolean*) {
    auto* in = static_cast<VipsRegion*>(seq);
    const Taps& taps = *static_cast<const Taps*>(vtaps);
    const VipsRect& area = out->valid;
    const int top = taps.first[area.top];
    VipsRect need{area.left, top, area.width, taps.first[VIPS_RECT_BOTTOM(&area) - 1] + taps.count - top};
    if (vips_region_prepare(in, &need) != 0) return -1;
    const size_t bytes = static_cast<size_t>(area.width) * out->im->Bands;
    for (int y = area.top; y < VIPS_RECT_BOTTOM(&area); ++y)
        filter_row(reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(in, area.left, taps.first[y])),
                   VIPS_REGION_LSKIP(in), &taps.weights[static_cast<size_t>(y) * taps.count], taps.count,
                   reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(out, area.left, y)), bytes);
    return 0;
}

// One output column of eight rows: `count` input columns of 8 * Bands values
// each, from `column` on, weighted; 8 * Bands bytes to `out`.
template <int Bands>
void filter_column(const std::int16_t* column, const std::int16_t* weights, int count, std::uint8_t* out) {
    constexpr int kLanes = 8 * Bands;
#if defined(__SSE2__)
    __m128i lo[Bands], hi[Bands];
    for (int v = 0; v < Bands; ++v) lo[v] = hi[v] = rounded_sum();
    for (int t = 0; t < count; t += 2, column += 2 * kLanes) {
        const __m128i pair = weight_pair(weights, t, count);
        for (int v = 0; v < Bands; ++v) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 8 * v));
            const __m128i b = t + 1 < count
                                  ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + kLanes + 8 * v))
                                  : _mm_setzero_si128();
            lo[v] = _mm_add_epi32(lo[v], _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair));
            hi[v] = _mm_add_epi32(hi[v], _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pair));
        }
    }
    for (int v = 0; v < Bands; ++v) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * v), to_bytes(lo[v], hi[v]));
#else
    std::int32_t sum[kLanes];
    for (int l = 0; l < kLanes; ++l) sum[l] = Taps::kOne / 2;
    for (int t = 0; t < count; ++t, column += kLanes)
        for (int l = 0; l < kLanes; ++l) sum[l] += column[l] * weights[t];
    for (int l = 0; l < kLanes; ++l) out[l] = to_byte(sum[l]);
#endif
}

struct ColumnsSeq {
    VipsRegion* in = nullptr;
    std::vector<std::int16_t> columns;
};

void* columns_start(VipsImage*, void* in, void*) {
    auto* seq = new (std::nothrow) ColumnsSeq;
    if (seq && !(seq->in = vips_region_new(static_cast<VipsImage*>(in)))) {
        delete seq;
        return nullptr;
    }
    return seq;
}

int columns_stop(void* vseq, void*, void*) {
    auto* seq = static_cast<ColumnsSeq*>(vseq);
    g_object_unref(seq->in);
    delete seq;
    return 0;
}

// Output columns x_begin ... x_end - 1 of `rows` rows, eight rows at a time:
// the eight rows are first laid out column by column, so that every tap is
// one multiply-add over all of them. `src` is input column `left` of the
// first row, `width` columns wide; `dst` is output column x_begin.
template <int Bands>
void filter_columns(const std::uint8_t* src, size_t in_skip, int left, int width, std::uint8_t* dst, size_t out_skip,
                    int x_begin, int x_end, int rows, const Taps& taps, std::vector<std::int16_t>& columns) {
    constexpr int kRows = 8;
    constexpr int kLanes = kRows * Bands;
    columns.resize(static_cast<size_t>(width) * kLanes);
    for (int top = 0; top < rows; top += kRows, src += kRows * in_skip, dst += kRows * out_skip) {
        const int count = std::min(kRows, rows - top);
        for (int r = 0; r < kRows; ++r) {
            // Past the last row the last row again; its results are not kept.
            const std::uint8_t* line = src + std::min(r, count - 1) * in_skip;
            std::int16_t* lanes = columns.data() + r * Bands;
            for (int j = 0; j < width; ++j)
                for (int b = 0; b < Bands; ++b) lanes[j * kLanes + b] = line[j * Bands + b];
        }
        std::uint8_t* out = dst;
        for (int x = x_begin; x < x_end; ++x, out += Bands) {
            alignas(16) std::uint8_t pixels[kLanes];
            filter_column<Bands>(columns.data() + static_cast<size_t>(taps.first[x] - left) * kLanes,
                                 &taps.weights[static_cast<size_t>(x) * taps.count], taps.count, pixels);
            for (int r = 0; r < count; ++r) std::memcpy(out + r * out_skip, pixels + r * Bands, Bands);
        }
    }
}

void filter_columns(int bands, const std::uint8_t* src, size_t in_skip, int left, int width, std::uint8_t* dst,
                    size_t out_skip, int x_begin, int x_end, int rows, const Taps& taps,
                    std::vector<std::int16_t>& columns) {
    switch (bands) {
        case 1:
            filter_columns<1>(src, in_skip, left, width, dst, out_skip, x_begin, x_end, rows, taps, columns);
            break;
        case 2:
            filter_columns<2>(src, in_skip, left, width, dst, out_skip, x_begin, x_end, rows, taps, columns);
            break;
        case 3:
            filter_columns<3>(src, in_skip, left, width, dst, out_skip, x_begin, x_end, rows, taps, columns);
            break;
        default:
            filter_columns<4>(src, in_skip, left, width, dst, out_skip, x_begin, x_end, rows, taps, columns);
            break;
    }
}

int columns_generate(VipsRegion* out, void* vseq, void*, void* vtaps, gboolean*) {
    auto* seq = static_cast<ColumnsSeq*>(vseq);
    const Taps& taps = *static_cast<const Taps*>(vtaps);
    const VipsRect& area = out->valid;
    const int left = taps.first[area.left];
    VipsRect need{left, area.top, taps.first[VIPS_RECT_RIGHT(&area) - 1] + taps.count - left, area.height};
    if (vips_region_prepare(seq->in, &need) != 0) return -1;
    try {
        filter_columns(out->im->Bands, reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(seq->in, left, area.top)),
                       VIPS_REGION_LSKIP(seq->in), seq->in->valid.left, seq->in->valid.width,
                       reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(out, area.left, area.top)),
                       VIPS_REGION_LSKIP(out), area.left, VIPS_RECT_RIGHT(&area), area.height, taps, seq->columns);
    } catch (const std::bad_alloc&) {
        vips_error("vantrel", "out of memory");
        return -1;
    }
    return 0;
}

// `in` with `size` columns (or rows), through vips's threads.
VImage resampled(const VImage& in, int size, Filter filter, bool columns) {
    VImage out(vips_image_new());
    VipsImage* raw = out.get_image();
    if (vips_image_pipelinev(raw, VIPS_DEMAND_STYLE_FATSTRIP, in.get_image(), nullptr) != 0) throw vips::VError();
    (columns ? raw->Xsize : raw->Ysize) = size;
    auto* taps = new Taps(taps_for(columns ? in.width() : in.height(), size, filter));
    g_object_set_data_full(G_OBJECT(raw), "vantrel-taps", taps, [](gpointer p) { delete static_cast<Taps*>(p); });
    g_object_set_data_full(G_OBJECT(raw), "vantrel-input", g_object_ref(in.get_image()), g_object_unref);
    const int failed =
        columns ? vips_image_generate(raw, columns_start, columns_generate, columns_stop, in.get_image(), taps)
                : vips_image_generate(raw, vips_start_one, rows_generate, vips_stop_one, in.get_image(), taps);
    if (failed != 0) throw vips::VError();
    return out;
}

// An 8-bit picture of 1 to 4 bands at width x height. Shrinking, the rows
// go first and leave fewer for the columns; growing taller, last.
VImage resampled(VImage image, int width, int height, Filter filter) {
    const bool rows_first = height <= image.height();
    if (rows_first && height != image.height()) image = resampled(image, height, filter, false);
    if (width != image.width()) image = resampled(image, width, filter, true);
    if (height != image.height()) image = resampled(image, height, filter, false);
    return image;
}

// Pictures up to this many pixels, in and out, are resampled at once on the
// calling thread: handing them to vips' threads costs more than the filtering.
constexpr long kSmallPicture = 512 * 512;

bool small_enough(const VImage& in, int width, int height) {
    return long{in.width()} * in.height() <= kSmallPicture && long{width} * height <= kSmallPicture;
}

// An 8-bit picture of 1 to 4 bands at width x height, worked out now. With
// `alpha`, its last band, the colours are resampled premultiplied.
VImage resampled_now(const VImage& in, int width, int height, Filter filter, bool alpha) {
    const VImage memory = in.copy_memory();
    const int bands = memory.bands();
    int w = memory.width(), h = memory.height();
    const auto* first = static_cast<const std::uint8_t*>(VIPS_IMAGE_ADDR(memory.get_image(), 0, 0));
    std::vector<std::uint8_t> now(first, first + static_cast<size_t>(w) * h * bands), next;
    if (alpha)
        for (size_t i = 0; i < now.size(); i += bands)
            for (int b = 0; b + 1 < bands; ++b)
                now[i + b] = static_cast<std::uint8_t>((now[i + b] * now[i + bands - 1] + 127) / 255);

    auto rows = [&](int to) {
        const Taps taps = taps_for(h, to, filter);
        const size_t line = static_cast<size_t>(w) * bands;
        next.resize(line * to);
        for (int y = 0; y < to; ++y)
            filter_row(now.data() + taps.first[y] * line, line, &taps.weights[static_cast<size_t>(y) * taps.count],
                       taps.count, next.data() + y * line, line);
        now.swap(next);
        h = to;
    };
    auto columns = [&](int to) {
        const Taps taps = taps_for(w, to, filter);
        std::vector<std::int16_t> lanes;
        next.resize(static_cast<size_t>(to) * h * bands);
        filter_columns(bands, now.data(), static_cast<size_t>(w) * bands, 0, w, next.data(),
                       static_cast<size_t>(to) * bands, 0, to, h, taps, lanes);
        now.swap(next);
        w = to;
    };
    // As resampled(): shrinking, the rows go first; growing taller, last.
    const bool rows_first = height <= h;
    if (rows_first && height != h) rows(height);
    if (width != w) columns(width);
    if (height != h) rows(height);

    if (alpha)
        for (size_t i = 0; i < now.size(); i += bands) {
            const int a = now[i + bands - 1];
            for (int b = 0; b + 1 < bands; ++b)
                now[i + b] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (now[i + b] * 255 + a / 2) / a));
        }
    VipsImage* out = vips_image_new_from_memory_copy(now.data(), now.size(), w, h, bands, VIPS_FORMAT_UCHAR);
    if (!out) throw vips::VError();
    return VImage(out).copy(VImage::option()->set("interpretation", in.interpretation()));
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
        const bool opaque = impl_->implied_alpha || !in.has_alpha();
        if (in.format() == VIPS_FORMAT_UCHAR && in.bands() <= 4) {
            if (small_enough(in, width, height))
                return make(resampled_now(in, width, height, filter, !opaque), impl_->implied_alpha);
            if (opaque) return make(resampled(in, width, height, filter), impl_->implied_alpha);
        }
        if (!in.has_alpha()) return make(scale(in));
        VipsBandFormat format = in.format();
        VImage premultiplied = in.premultiply().cast(format);
        VImage out = (format == VIPS_FORMAT_UCHAR && in.bands() <= 4 ? resampled(premultiplied, width, height, filter)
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
    ensure_started();
    return cache().open(path.string(), min_width, min_height);
}

Rgba resized_pixels(const std::filesystem::path& path, int width, int height, Filter filter) {
    ensure_started();
    std::optional<Rgba> pixels;
    const WhileDecoding work = [&](const Picture& picture) {
        pixels = picture.to_rgba().resized(width, height, filter).pixels();
    };
    Picture picture = cache().open(path.string(), width, height, &work);
    if (!pixels) work(picture);
    return std::move(*pixels);
}

const std::vector<std::string>& readable_extensions() {
    static const std::vector<std::string> list = [] {
        ensure_all_formats();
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

void draw_over(Rgba& base, const Rgba& over, int x, int y) {
    const int top = std::max(0, -y), bottom = std::min(over.height(), base.height() - y);
    const int left = std::max(0, -x), right = std::min(over.width(), base.width() - x);
    for (int row = top; row < bottom; ++row) {
        const std::uint8_t* s = over.data() + (static_cast<size_t>(row) * over.width() + left) * 4;
        std::uint8_t* d = base.data() + (static_cast<size_t>(y + row) * base.width() + x + left) * 4;
        for (int col = left; col < right; ++col, s += 4, d += 4) {
            const int a = s[3], under = d[3] * (255 - a);  // alphas in 1/255 and 1/255²
            const int total = a * 255 + under;
            if (total == 0) {
                std::memset(d, 0, 4);
                continue;
            }
            for (int i = 0; i < 3; ++i)
                d[i] = static_cast<std::uint8_t>((s[i] * a * 255 + d[i] * under + total / 2) / total);
            d[3] = static_cast<std::uint8_t>((total + 127) / 255);
        }
    }
}

void start_with_common_formats() { start_core(true); }

void load_all_formats_in_background() {
    std::thread([] {
        try {
            ensure_all_formats();
        } catch (const ImageError&) {
            // The first use reports it.
        }
        vips_thread_shutdown();
    }).detach();
}

void clear_cache() { cache().clear(); }

}  // namespace vantrel::imaging
