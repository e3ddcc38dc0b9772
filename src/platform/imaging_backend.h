#pragma once
// The imaging module: everything that needs libvips, in a shared object of
// its own beside the program, so that a start that shows only our own PNGs
// and icons never loads libvips and the many libraries behind it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging_decoded.h"

namespace vantrel::imaging::detail {

class Backend {
public:
    // Changes whenever this interface does: a module of another build is refused.
    static constexpr int kVersion = 1;

    virtual ~Backend() = default;
    // libvips started, with at least the common formats. Throws ImageError.
    virtual void start() = 0;
    // See decode(); by libvips, for any file.
    virtual Decoded decode(const std::string& path, int min_width, int min_height, const WhileDecoding* also) = 0;
    // width x height pixels of 3 or 4 bands (8-bit sRGB, rows without padding), copied.
    virtual Picture picture_of(const std::uint8_t* pixels, int width, int height, int bands, bool implied_alpha) = 0;
    // Every readable extension, lower case with the dot, the modules' formats included.
    virtual std::vector<std::string> readable_extensions() = 0;
    virtual void load_all_formats() = 0;
    // libvips' record of this thread, dropped before the thread ends.
    virtual void thread_done() = 0;
};

// The module, loaded and started on first use; the same one afterwards.
// Throws ImageError when it cannot be found, loaded or started.
Backend& backend();

}  // namespace vantrel::imaging::detail

// The module's one entry: its backend, or nullptr for another version.
extern "C" vantrel::imaging::detail::Backend* vantrel_imaging_backend(int version);
