/*
 * Helpers the imaging tests share: pictures built in memory with libvips, PNG bytes taken from
 * them, icon files assembled byte by byte, and a look at one pixel of an Rgba. A test makes a
 * VImage with filled or texture, writes it with save (format chosen by the name's extension) or
 * writes raw bytes with write, then opens the file through the imaging code and checks pixels with
 * at. The ImagingTest fixture gives each test its own temporary folder, initialises libvips and
 * clears the picture cache before the test body runs.
 */
#pragma once
// Pictures, icon files and a temporary folder for the imaging tests.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <vips/vips8>

#include "platform/imaging.h"
#include "support/temp_folder.h"

namespace vantrel::imaging::testing {

using vips::VImage;

// The four bytes of one pixel.
inline std::array<int, 4> at(const Rgba& p, int x, int y) {
    // Rows follow one another with four bytes per pixel; the index is computed in size_t, so y *
    // width cannot overflow int.
    const std::uint8_t* px = p.data() + (static_cast<std::size_t>(y) * p.width() + x) * 4;
    return {px[0], px[1], px[2], px[3]};
}

inline VImage srgb(VImage image) {
    // Only the interpretation tag is set; the band values are copied unchanged.
    return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A picture of one colour; 3 or 4 values.
inline VImage filled(int w, int h, std::vector<double> color) {
    // One band per value; adding the vector adds each value to its own band, then the cast gives
    // 8-bit bands.
    VImage black = VImage::black(w, h, VImage::option()->set("bands", static_cast<int>(color.size())));
    return srgb((black + color).cast(VIPS_FORMAT_UCHAR));
}

// Three distinct bands of texture, so a mix-up of bands or rows shows.
inline VImage texture(int w, int h) {
    VImage noise = VImage::gaussnoise(w, h, VImage::option()->set("sigma", 60.0)).gaussblur(1.5);
    return srgb(VImage::bandjoin({noise, noise.rot180(), noise.flip(VIPS_DIRECTION_HORIZONTAL)}).cast(VIPS_FORMAT_UCHAR));
}

inline std::string png_bytes(const VImage& image) {
    // The blob is copied into the string, then released with vips_area_unref.
    VipsBlob* blob = image.pngsave_buffer();
    std::size_t size = 0;
    const void* data = vips_area_get_data(VIPS_AREA(blob), &size, nullptr, nullptr, nullptr);
    std::string out(static_cast<const char*>(data), size);
    vips_area_unref(VIPS_AREA(blob));
    return out;
}

inline void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

struct IconPicture {
    int size;
    std::string data;
};

// An icon file of those entries, in that order.
inline std::string icon_file(const std::vector<IconPicture>& entries) {
    std::string out;
    put_le(out, 0, 2);
    put_le(out, 1, 2);
    put_le(out, static_cast<std::uint32_t>(entries.size()), 2);
    // Picture data starts after the 6-byte header and one 16-byte entry per picture: with two
    // entries the first picture starts at 38.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (const IconPicture& e : entries) {
        // Width and height are both size & 0xff, so a size of 256 is written as 0.
        out.push_back(static_cast<char>(e.size & 0xff));
        out.push_back(static_cast<char>(e.size & 0xff));
        out.append(2, '\0');
        put_le(out, 1, 2);
        put_le(out, 32, 2);
        put_le(out, static_cast<std::uint32_t>(e.data.size()), 4);
        put_le(out, offset, 4);
        offset += static_cast<std::uint32_t>(e.data.size());
    }
    for (const IconPicture& e : entries) out += e.data;
    return out;
}

// A fresh temporary folder and a fresh cache for each test.
class ImagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // VIPS_INIT must succeed before any libvips call; clear_cache keeps pictures opened by an
        // earlier test from being found in this one.
        ASSERT_EQ(VIPS_INIT("imaging_test"), 0);
        clear_cache();
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    std::string save(const std::string& name, const VImage& image, vips::VOption* options = nullptr) const {
        image.write_to_file(path(name).c_str(), options);
        return path(name);
    }

    vantrel::testing::TempFolder dir_{"vantrel-imaging"};
};

}  // namespace vantrel::imaging::testing
