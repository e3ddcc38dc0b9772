// PNGs and icons read without libvips must give exactly what libvips gives,
// decoded, converted and resized, or the main window's buttons would change.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vips/vips8>

#include "platform/imaging.h"
#include "platform/imaging_decode.h"
#include "platform/imaging_fixtures.h"
#include "platform/imaging_impl.h"

using namespace vantrel::imaging;
using namespace vantrel::imaging::testing;
using vips::VImage;

namespace {

// Byte-for-byte equality with no tolerance: the sizes are compared first, so memcmp only ever runs
// over two buffers of the same length.
bool same(const Rgba& a, const Rgba& b) {
    return a.width() == b.width() && a.height() == b.height() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// Tells which decoder made a Picture by the dynamic type of its implementation: a
// detail::VipsPicture means libvips decoded it, and any other type means the program's own reader
// did.
bool read_by_libvips(const Picture& picture) {
    return dynamic_cast<const detail::VipsPicture*>(&picture.impl()) != nullptr;
}

TEST_F(ImagingTest, OurPngsAndIconsMatchLibvipsExactly) {
    // The fourth band copies the texture's second band, so alpha varies across the picture and
    // partial transparency is exercised alongside the colours.
    const VImage rgba = VImage::bandjoin({texture(300, 200), texture(300, 200).extract_band(1)});
    struct Case {
        std::string file;
        bool ours;
    };
    // ours is true for the files the own reader is expected to take: 8-bit RGB and RGBA,
    // interlaced, palette with and without alpha, and an icon whose second entry is a PNG with a
    // size byte of 0.
    std::vector<Case> cases = {
        {save("rgb.png", texture(300, 200)), true},
        {save("rgba.png", rgba), true},
        {save("interlaced.png", rgba, VImage::option()->set("interlace", true)), true},
        {save("palette.png", rgba, VImage::option()->set("palette", true)), true},
        {save("opaque_palette.png", texture(300, 200), VImage::option()->set("palette", true)), true},
        {write("icon.ico", icon_file({{16, png_bytes(filled(16, 16, {1, 2, 3, 255}))}, {0, png_bytes(rgba)}})), true},
        // Left to libvips: grey, 16 bits.
        {save("grey.png", texture(300, 200).extract_band(0).copy(
                              VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))),
         false},
        {save("deep.png", (texture(300, 200).cast(VIPS_FORMAT_USHORT) * 256)
                              .cast(VIPS_FORMAT_USHORT)
                              .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))),
         false},
    };
    // The button sizes, a background's, and one that grows.
    struct Size {
        int w, h;
        Filter filter;
    } sizes[] = {{100, 100, Filter::lanczos}, {32, 32, Filter::lanczos}, {1280, 750, Filter::bicubic},
                 {301, 199, Filter::lanczos}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared for each case, so open reads the file instead of handing back a picture kept
        // from an earlier case with the same path.
        clear_cache();
        const Picture ours = open(c.file);
        EXPECT_EQ(read_by_libvips(ours), !c.ours);
        // The reference always goes through libvips directly, whichever reader open chose, and the
        // assertion below checks that it did.
        const Picture theirs = detail::decode_with_vips(c.file, 0, 0, nullptr).picture;
        ASSERT_TRUE(read_by_libvips(theirs));
        EXPECT_EQ(ours.width(), theirs.width());
        EXPECT_EQ(ours.bands(), theirs.bands());
        EXPECT_EQ(ours.has_alpha(), theirs.has_alpha());
        EXPECT_EQ(ours.to_rgba().bands(), theirs.to_rgba().bands());
        EXPECT_TRUE(same(ours.pixels(), theirs.pixels()));
        // Both sides are converted with to_rgba and then resized, so the two paths' resamplers
        // must agree to the byte as well as their decoders.
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
            EXPECT_TRUE(same(ours.to_rgba().resized(s.w, s.h, s.filter).pixels(),
                             theirs.to_rgba().resized(s.w, s.h, s.filter).pixels()));
        }
    }
}

// Ours gives up on a damaged file, and libvips then tells what is wrong with it.
TEST_F(ImagingTest, DamagedPngsAreLibvipsesToJudge) {
    const std::string good = png_bytes(texture(64, 64));
    std::string bad_crc = good;
    bad_crc[good.size() - 20] ^= 0x55;  // inside the last data chunk
    // Two damages: the file cut 30 bytes short, and one byte flipped so a chunk's checksum no
    // longer matches.
    for (auto [name, bytes] : {std::pair{"cut.png", good.substr(0, good.size() - 30)}, std::pair{"crc.png", bad_crc}}) {
        SCOPED_TRACE(name);
        const std::string file = write(name, bytes);
        std::string theirs, ours;
        try {
            detail::decode_with_vips(file, 0, 0, nullptr);
        } catch (const ImageError& e) {
            theirs = e.what();
        }
        try {
            open(file);
        } catch (const ImageError& e) {
            ours = e.what();
        }
        EXPECT_FALSE(ours.empty());
        // The own reader must hand a damaged file on to libvips, so the message is libvips's word
        // for word and never empty.
        EXPECT_EQ(ours, theirs);
    }
}

}  // namespace
