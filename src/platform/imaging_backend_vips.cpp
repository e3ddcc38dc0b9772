// The imaging module's entry: its backend on libvips.

#include <vips/vips8>

#include "platform/imaging_backend.h"
#include "platform/imaging_decode.h"
#include "platform/imaging_impl.h"
#include "platform/imaging_start.h"

namespace vantrel::imaging::detail {
namespace {

// decode and picture_of call ensure_started() themselves, so neither needs start() first.
class VipsBackend final : public Backend {
public:
    void start() override { ensure_started(); }

    Decoded decode(const std::string& path, int min_width, int min_height, const WhileDecoding* also) override {
        ensure_started();
        return decode_with_vips(path, min_width, min_height, also);
    }

    Picture picture_of(const std::uint8_t* pixels, int width, int height, int bands, bool implied_alpha) override {
        ensure_started();
        return guarded("cannot compute the picture", [&] {
            // Bytes of the source, one per band, rows unpadded: 16 x 16 x 4 gives 1024. libvips
            // copies them, so the caller's buffer may go once this returns.
            const std::size_t size = static_cast<std::size_t>(width) * height * bands;
            VipsImage* copy = vips_image_new_from_memory_copy(pixels, size, width, height, bands, VIPS_FORMAT_UCHAR);
            if (!copy) throw vips::VError();
            vips::VImage image(copy);
            // Tagged sRGB, since an image made from raw memory does not carry that interpretation
            // itself.
            return make(image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)),
                        implied_alpha);
        });
    }

    std::vector<std::string> readable_extensions() override { return detail::readable_extensions(); }

    void load_all_formats() override { ensure_all_formats(); }

    void thread_done() override { vips_thread_shutdown(); }
};

}  // namespace
}  // namespace vantrel::imaging::detail

extern "C" __attribute__((visibility("default"))) vantrel::imaging::detail::Backend* vantrel_imaging_backend(
    int version) {
    // Another version gets nullptr. The backend is a function-local static, made on the first
    // matching call and the same one afterwards.
    if (version != vantrel::imaging::detail::Backend::kVersion) return nullptr;
    static vantrel::imaging::detail::VipsBackend backend;
    return &backend;
}
