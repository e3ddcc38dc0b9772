// Pictures: conversion to RGBA and resizing.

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

// Each case is saved to a file under its name, reopened and converted, and must come back as four
// bands at 6x4. The pixel at column 3, row 2 is then compared with the expected one.
TEST_F(ImagingTest, ToRgbaGivesEightBitSrgbWithAlpha) {
    struct Case {
        const char* name;
        VImage image;
        vips::VOption* options;
        std::array<int, 4> pixel;
    };
    VImage grey = VImage::black(6, 4) + 77;
    // 0x8000 is half the 16-bit range, so eight bits should give about 128 (32768 / 257 is about
    // 127.5, within the tolerance of 1).
    VImage grey16 = (VImage::black(6, 4) + 0x8000)
                        .cast(VIPS_FORMAT_USHORT)
                        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16));
    // The three bands are then scaled to eight bits: 65535 becomes 255, 0 stays 0, and 0x4000
    // (16384 / 257 is about 63.75) becomes 64.
    VImage rgb16 = (VImage::black(6, 4, VImage::option()->set("bands", 3)) + std::vector<double>{65535, 0, 0x4000})
                       .cast(VIPS_FORMAT_USHORT)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    // Cases without an alpha band expect 255 in the fourth channel. The palette option writes an
    // indexed PNG, and Q=100 keeps JPEG loss to within one level of pure blue.
    std::vector<Case> cases = {
        {"grey.png", grey.cast(VIPS_FORMAT_UCHAR), nullptr, {77, 77, 77, 255}},
        {"grey_alpha.png",
         grey.cast(VIPS_FORMAT_UCHAR).bandjoin_const({100}).cast(VIPS_FORMAT_UCHAR),
         nullptr,
         {77, 77, 77, 100}},
        {"grey16.png", grey16, nullptr, {128, 128, 128, 255}},
        {"rgb16.png", rgb16, nullptr, {255, 0, 64, 255}},
        {"palette.png", filled(6, 4, {200, 30, 40}), VImage::option()->set("palette", true), {200, 30, 40, 255}},
        {"palette_alpha.png", filled(6, 4, {10, 220, 90, 0}), VImage::option()->set("palette", true), {0, 0, 0, 0}},
        {"rgba.png", filled(6, 4, {1, 2, 3, 4}), nullptr, {1, 2, 3, 4}},
        {"rgb.jpg", filled(6, 4, {0, 0, 255}), VImage::option()->set("Q", 100), {0, 0, 254, 255}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The options pointer is passed to save as it stands, and nullptr takes the saver's
        // defaults.
        Picture rgba = open(save(c.name, c.image, c.options)).to_rgba();
        EXPECT_EQ(rgba.bands(), 4);
        Rgba pixels = rgba.pixels();
        ASSERT_EQ(pixels.width(), 6);
        ASSERT_EQ(pixels.height(), 4);
        std::array<int, 4> got = at(pixels, 3, 2);
        // An expected alpha of 0 checks only alpha, since the palette_alpha case has no defined
        // colour once fully transparent.
        if (c.pixel[3] == 0) {
            EXPECT_EQ(got[3], 0);  // a transparent pixel's colour is anyone's
        } else {
            // The tolerance of 1 allows for rounding when 16-bit values are scaled down and for
            // JPEG loss.
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.pixel[i], 1) << "channel " << i;
        }
    }
}

// Sizes range from a large upscale to 1x1, an extreme change of aspect (3x997) and sizes one pixel
// off the source (399x101), where a scale factor rounded the wrong way would miss by a pixel.
TEST_F(ImagingTest, ResizeGivesExactlyTheSizeAsked) {
    struct Case {
        int from_w, from_h, to_w, to_h;
    };
    std::string file = save("wide.png", filled(400, 100, {9, 8, 7}));
    Picture wide = open(file).to_rgba();
    for (Filter filter : {Filter::lanczos, Filter::bicubic}) {
        for (Case c :
             std::vector<Case>{{400, 100, 1280, 750}, {400, 100, 1, 1}, {400, 100, 3, 997}, {400, 100, 399, 101}}) {
            Picture out = wide.resized(c.to_w, c.to_h, filter);
            EXPECT_EQ(out.width(), c.to_w);
            EXPECT_EQ(out.height(), c.to_h);
            imaging::Rgba pixels = out.pixels();
            EXPECT_EQ(pixels.width(), c.to_w);
            EXPECT_EQ(pixels.height(), c.to_h);
        }
    }
    // A single pixel grown to 7x3 has nothing to blend with, so even the far corner (6,2) must
    // equal the source exactly.
    Picture tiny = open(save("tiny.png", filled(1, 1, {1, 2, 3, 255}))).resized(7, 3);
    EXPECT_EQ(at(tiny.pixels(), 6, 2), (std::array<int, 4>{1, 2, 3, 255}));
    EXPECT_THROW(wide.resized(0, 10), std::invalid_argument);
}

TEST_F(ImagingTest, ResizeKeepsTheColourOfTransparentNeighbours) {
    // Opaque red beside fully transparent green: blending unpremultiplied
    // colours would turn the edge brownish.
    // Small pictures are resampled at once, large ones on vips' threads.
    for (int side : {8, 600}) {
        SCOPED_TRACE(side);
        VImage red = filled(side, side, {255, 0, 0, 255}), clear = filled(side, side, {0, 255, 0, 0});
        // Joining gives a picture 2*side wide and side high, with the left half red and opaque and
        // the right half green and fully transparent.
        Picture pair = open(save("pair.png", red.join(clear, VIPS_DIRECTION_HORIZONTAL)));
        // Shrinking to 1x1 averages both halves. Alpha is then about (255 + 0) / 2, roughly 128,
        // and the clear half must add no green to the colour.
        std::array<int, 4> mid = at(pair.resized(1, 1).pixels(), 0, 0);
        EXPECT_NEAR(mid[3], 128, 3);
        EXPECT_GE(mid[0], 250);
        EXPECT_LE(mid[1], 5);
    }
}

// The opaque fast path against libvips: its reducers when shrinking, its
// bicubic interpolator with pixel centres lined up when growing.
TEST_F(ImagingTest, OpaqueResizeMatchesTheReferenceResamplers) {
    // Small pictures are resampled at once, large ones on vips' threads.
    const std::string small = save("small.png", texture(300, 200)), large = save("large.png", texture(900, 600));
    // file and rgb are captured by reference in both lambdas, so each case must assign them before
    // calling either one.
    std::string file;
    VImage rgb;
    auto reduced = [&](int w, int h, VipsKernel kernel) {
        return rgb.resize(double(w) / rgb.width(),
                          VImage::option()->set("vscale", double(h) / rgb.height())->set("kernel", kernel));
    };
    // Pixel centres are aligned by the 0.5 input and -0.5 output offsets, oarea fixes the output
    // at exactly w x h, and extend copy repeats edge pixels. The kernel argument is ignored here.
    auto grown = [&](int w, int h, VipsKernel) {
        const double sx = double(w) / rgb.width(), sy = double(h) / rgb.height();
        return rgb.affine({sx, 0, 0, sy}, VImage::option()
                                              ->set("interpolate", vips::VInterpolate::new_from_name("bicubic"))
                                              ->set("idx", 0.5)
                                              ->set("idy", 0.5)
                                              ->set("odx", -0.5)
                                              ->set("ody", -0.5)
                                              ->set("oarea", std::vector<int>{0, 0, w, h})
                                              ->set("extend", VIPS_EXTEND_COPY));
    };
    struct Case {
        // A reference into small or large, which outlive the cases array.
        const std::string& file;
        int w, h;
        Filter filter;
        VipsKernel kernel;
        bool grows;
    } cases[] = {{small, 170, 130, Filter::bicubic, VIPS_KERNEL_CUBIC, false},
                 {small, 170, 130, Filter::lanczos, VIPS_KERNEL_LANCZOS3, false},
                 {small, 300, 90, Filter::lanczos, VIPS_KERNEL_LANCZOS3, false},
                 {small, 450, 260, Filter::bicubic, VIPS_KERNEL_CUBIC, true},
                 {large, 640, 380, Filter::lanczos, VIPS_KERNEL_LANCZOS3, false},
                 {large, 1000, 700, Filter::bicubic, VIPS_KERNEL_CUBIC, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        file = c.file;
        // The noise is made anew at each evaluation: compare against the saved file.
        rgb = VImage::new_from_file(file.c_str());
        // The source is opaque RGB, so the reference has three bands per pixel while ours has
        // four.
        ASSERT_EQ(rgb.bands(), 3);
        Rgba ours = resized_pixels(file, c.w, c.h, c.filter);
        ASSERT_EQ(ours.width(), c.w);
        ASSERT_EQ(ours.height(), c.h);
        VImage ref = c.grows ? grown(c.w, c.h, c.kernel) : reduced(c.w, c.h, c.kernel);
        ASSERT_EQ(ref.width(), c.w);
        ASSERT_EQ(ref.height(), c.h);
        size_t n = 0;
        // The buffer is allocated by GLib with n bytes and freed with g_free below.
        auto* expected = static_cast<const uint8_t*>(ref.write_to_memory(&n));
        int worst = 0;
        bool opaque = true;
        // Pixels are walked in step, with stride 4 in ours and stride 3 in the reference. Every
        // alpha value must also be 255.
        for (int i = 0; i < c.w * c.h; ++i) {
            for (int b = 0; b < 3; ++b)
                worst = std::max(worst, std::abs(int(ours.data()[i * 4 + b]) - int(expected[i * 3 + b])));
            opaque = opaque && ours.data()[i * 4 + 3] == 255;
        }
        g_free(const_cast<uint8_t*>(expected));
        // A difference of up to 4 levels per channel is allowed between our resampler and libvips.
        EXPECT_LE(worst, 4);
        EXPECT_TRUE(opaque);
    }
}

}  // namespace
