// Starting libvips: the common formats at once, its modules when needed.
// Part of the imaging module.

#include "platform/imaging_start.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>
#include <vips/vips8>

#include "platform/imaging_impl.h"

namespace vantrel::imaging::detail {
namespace {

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

}  // namespace

void ensure_started() {
    Start& s = start_state();
    std::call_once(s.core, [&] {
        // ImageMagick drops a reference it never took on fontconfig's current
        // configuration when it lists the fonts, freeing the one Tk looks its
        // fonts up in, perhaps while the UI thread is doing so. The reference
        // held here, for the process, is the one it drops.
        FcConfigReference(nullptr);
        // A VIPSHOME of the user's own names another installation: left alone.
        const bool defer_rest = !std::getenv("VIPSHOME");
        // libvips loads its modules from below $VIPSHOME, and no folder can
        // exist below a device file. It keeps the folder it worked out, so
        // the modules are found again on our own. libvips sets VIPSHOME
        // itself when it finds none, so its start touches the environment in
        // any case, on whichever thread first needs a picture of it.
        if (defer_rest) ::setenv("VIPSHOME", "/dev/null", 1);
        s.ok = VIPS_INIT("vantrel") == 0;
        if (defer_rest) ::unsetenv("VIPSHOME");
        if (!s.ok) return;
        s.rest_deferred = defer_rest;
        // Its operation cache is keyed on the file name and would hand out a
        // changed file's old pixels; our own cache checks the file.
        vips_cache_set_max(0);
        // A damaged file becomes an ImageError; the loaders' chatter on the
        // way there is of no use on the console.
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), drop_log,
                          nullptr);
    });
    if (!s.ok) throw ImageError("cannot start libvips");
}

namespace {

// Formats that only the ImageMagick loader reads; it lists no suffixes of its own.
constexpr const char* kMagickSuffixes[] = {".bmp", ".ico", ".cur", ".tga", ".psd",
                                           ".pcx", ".xpm", ".dds", ".sgi", ".ras"};

}  // namespace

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

bool is_common_loader(std::string_view nickname) {
    for (std::string_view common : {"jpegload", "pngload", "svgload", "gifload", "webpload"})
        if (nickname.starts_with(common)) return true;
    return false;
}

bool is_table_loader(std::string_view nickname) {
    return nickname.starts_with("csvload") || nickname.starts_with("matrixload") || nickname.starts_with("matload");
}

std::string nickname_of_loader(const char* type_name) {
    GType type = g_type_from_name(type_name);
    const char* nick = type ? vips_nickname_find(type) : nullptr;
    return nick ? nick : "";
}

std::vector<std::string> readable_extensions() {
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
}

}  // namespace vantrel::imaging::detail
