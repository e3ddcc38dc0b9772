// Icon files: the largest entry, and the entries we decode ourselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vips/vips8>

#include "core/errors.h"
#include "platform/imaging.h"
#include "platform/imaging_fixtures.h"

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::imaging;
using namespace vantrel::imaging::testing;
using vips::VImage;

namespace {

// An icon entry as Windows writes it: 32-bit BGRA rows bottom up, then the AND mask.
std::string bmp_entry(int size, std::array<int, 4> rgba) {
    std::string out;
    put_le(out, 40, 4);
    put_le(out, size, 4);
    put_le(out, size * 2, 4);  // XOR and AND bitmaps together
    put_le(out, 1, 2);
    put_le(out, 32, 2);
    out.append(24, '\0');
    for (int i = 0; i < size * size; ++i) {
        out.push_back(static_cast<char>(rgba[2]));
        out.push_back(static_cast<char>(rgba[1]));
        out.push_back(static_cast<char>(rgba[0]));
        out.push_back(static_cast<char>(rgba[3]));
    }
    int mask_row = ((size + 31) / 32) * 4;
    out.append(static_cast<size_t>(mask_row) * size, '\0');
    return out;
}


// A 32-bit bitmap entry whose pixel (x, y), counted from the top, is
// colour(x, y); its AND mask is empty.
std::string patterned_bmp_entry(int size, const std::function<std::array<int, 4>(int, int)>& colour) {
    std::string out;
    put_le(out, 40, 4);
    put_le(out, size, 4);
    put_le(out, size * 2, 4);
    put_le(out, 1, 2);
    put_le(out, 32, 2);
    out.append(24, '\0');
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            std::array<int, 4> c = colour(x, y);
            for (int i : {2, 1, 0, 3}) out.push_back(static_cast<char>(c[i]));
        }
    out.append(static_cast<size_t>((size + 31) / 32 * 4) * size, '\0');
    return out;
}


TEST_F(ImagingTest, IconsGiveTheirLargestEntry) {
    std::string green48 = png_bytes(filled(48, 48, {0, 255, 0, 255}));
    struct Case {
        const char* name;
        std::vector<IconPicture> entries;
        int size;
        std::array<int, 4> pixel;
    };
    std::vector<Case> cases = {
        {"png_largest.ico",
         {{16, bmp_entry(16, {255, 0, 0, 255})}, {48, green48}, {32, bmp_entry(32, {0, 0, 255, 255})}},
         48,
         {0, 255, 0, 255}},
        {"bmp_largest.ico",
         {{16, bmp_entry(16, {255, 0, 0, 255})}, {32, bmp_entry(32, {0, 0, 255, 128})}},
         32,
         {0, 0, 255, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture icon = open(write(c.name, icon_file(c.entries)));
        EXPECT_EQ(icon.width(), c.size);
        EXPECT_EQ(icon.height(), c.size);
        std::array<int, 4> got = at(icon.pixels(), c.size / 2, c.size / 2);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.pixel[i], 1) << "channel " << i;
    }
}

// Bitmap entries are decoded by our own reader: it must keep the bitmap's
// layout (rows bottom up, BGRA) and read it as ImageMagick does.
TEST_F(ImagingTest, BitmapIconsKeepTheirRowsAndAlpha) {
    using Px = std::array<int, 4>;
    struct Case {
        const char* name;
        std::function<Px(int, int)> colour;
        Px top_left, bottom_right;
    } cases[] = {
        {"halves.ico", [](int, int y) { return y < 20 ? Px{255, 0, 0, 200} : Px{0, 0, 255, 255}; }, {255, 0, 0, 200},
         {0, 0, 255, 255}},
        {"no_alpha.ico", [](int x, int) { return x < 10 ? Px{0, 128, 0, 0} : Px{9, 8, 7, 0}; }, {0, 128, 0, 0},
         {9, 8, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file =
            write(c.name, icon_file({{16, bmp_entry(16, {1, 2, 3, 255})}, {32, patterned_bmp_entry(32, c.colour)}}));
        Rgba ours = open(file).pixels();
        ASSERT_EQ(ours.width(), 32);
        ASSERT_EQ(ours.height(), 32);
        EXPECT_EQ(at(ours, 0, 0), c.top_left);
        EXPECT_EQ(at(ours, 31, 31), c.bottom_right);
        VImage magick = VImage::magickload(file.c_str(), VImage::option()->set("page", 1));
        ASSERT_EQ(magick.bands(), 4);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{31, 31}, std::pair{12, 25}}) {
            std::vector<double> theirs = magick.getpoint(x, y);
            Px mine = at(ours, x, y);
            EXPECT_NEAR(mine[3], theirs[3], 1) << x << "," << y;
            // Colour under full transparency is nobody's business.
            if (mine[3] != 0) {
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(mine[i], theirs[i], 1) << x << "," << y << " band " << i;
            }
        }
    }
}

}  // namespace
