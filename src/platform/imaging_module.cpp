// Finding and loading the imaging module on first need.

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/imaging_backend.h"

// Linked into the program itself where a test links the module's parts
// directly; otherwise absent, and the module is loaded.
#pragma weak vantrel_imaging_backend

namespace vantrel::imaging::detail {
namespace {

constexpr const char* kModule = "vantrel-imaging.so";

// Beside the program, as it ships; then the build's folder, for a copy of
// the program run elsewhere (tests and benchmarks copy it into a sandbox).
std::vector<std::string> places() {
    std::vector<std::string> out;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) out.push_back((self.parent_path() / kModule).string());
#ifdef VANTREL_MODULE_DIR
    out.push_back(std::string(VANTREL_MODULE_DIR) + "/" + kModule);
#endif
    return out;
}

Backend* load() {
    if (vantrel_imaging_backend) return vantrel_imaging_backend(Backend::kVersion);
    std::string why;
    for (const std::string& place : places()) {
        std::error_code ec;
        if (!std::filesystem::exists(place, ec)) continue;
        // Kept for the process: its pictures and libvips's types outlive any caller.
        void* module = ::dlopen(place.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
        if (!module) {
            const char* error = ::dlerror();
            why += std::string("; ") + (error ? error : place);
            continue;
        }
        auto* entry = reinterpret_cast<Backend* (*)(int)>(::dlsym(module, "vantrel_imaging_backend"));
        if (Backend* backend = entry ? entry(Backend::kVersion) : nullptr) return backend;
        why += "; " + place + " is of another build";
    }
    throw ImageError(std::string("cannot load the imaging module ") + kModule + (why.empty() ? ": not found" : why));
}

}  // namespace

Backend& backend() {
    static Backend& instance = [] () -> Backend& {
        Backend* loaded = load();
        if (!loaded) throw ImageError("the imaging module is of another build");
        loaded->start();
        return *loaded;
    }();
    return instance;
}

}  // namespace vantrel::imaging::detail
