#pragma once
// A picture of one RGBA colour as the imaging facility gives it: written as a
// PNG and opened again.

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vips/vips8>

#include "platform/imaging.h"

namespace vantrel::testing {

inline imaging::Picture flat_picture(int width, int height, std::array<std::uint8_t, 4> rgba) {
    using vips::VImage;
    VImage image = (VImage::black(width, height, VImage::option()->set("bands", 4)) +
                    std::vector<double>{double(rgba[0]), double(rgba[1]), double(rgba[2]), double(rgba[3])})
                       .cast(VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    char name[] = "/tmp/vantrel-picture-XXXXXX.png";
    int fd = ::mkstemps(name, 4);
    if (fd < 0) throw std::runtime_error("no temporary file for a picture");
    ::close(fd);
    image.write_to_file(name);
    // Decoded into memory here, so the file may go.
    imaging::Picture picture = imaging::open(name);
    ::unlink(name);
    return picture;
}

}  // namespace vantrel::testing
