/*
 * Tests the imaging API from file to pixels: the extension list, conversion to 8-bit RGBA, which
 * icon entry is read, resizing to exact sizes with alpha weighting, how failures are reported, the
 * decode cache and its invalidation, smaller JPEG decodes, and alpha drawing. Helpers build
 * pictures with libvips or write hand-built icon and bitmap bytes into a temporary folder, then
 * read single pixels back with at. ImagingTest starts libvips and clears the cache in SetUp, so no
 * case sees another's decoded pictures, and TearDown deletes the folder. Later sections check the
 * opaque resize against libvips's own resamplers and the bitmap-icon reader against ImageMagick.
 */
#include "platform/imaging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vips/vips8>

#include "core/errors.h"

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::imaging;
using vips::VImage;

namespace {

// The four bytes of one pixel.
std::array<int, 4> at(const Rgba& p, int x, int y) {
    // Rows are packed four bytes per pixel with a stride of width × 4; the index is widened to
    // size_t before multiplying so large pictures do not overflow int. There is no bounds check,
    // so x and y must lie inside the picture.
    const uint8_t* px = p.data() + (static_cast<size_t>(y) * p.width() + x) * 4;
    return {px[0], px[1], px[2], px[3]};
}

// copy with a new interpretation changes only metadata, not pixel values, so savers treat the
// bands as sRGB colour.
VImage srgb(VImage image) { return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)); }

// A picture of one colour; 3 or 4 values.
VImage filled(int w, int h, std::vector<double> color) {
    // One band per value given; adding the vector offsets each band by its own value before the
    // cast to 8 bits.
    VImage black = VImage::black(w, h, VImage::option()->set("bands", static_cast<int>(color.size())));
    return srgb((black + color).cast(VIPS_FORMAT_UCHAR));
}

std::string png_bytes(const VImage& image) {
    // The blob's bytes are copied into the string before the blob is unreferenced, so the string
    // owns its data.
    VipsBlob* blob = image.pngsave_buffer();
    size_t size = 0;
    const void* data = vips_area_get_data(VIPS_AREA(blob), &size, nullptr, nullptr, nullptr);
    std::string out(static_cast<const char*>(data), size);
    vips_area_unref(VIPS_AREA(blob));
    return out;
}

void put_le(std::string& out, uint32_t value, int bytes) {
    // Writes the low bytes of value, lowest first: 300 with bytes = 2 gives 0x2C then 0x01, and
    // anything above 16 bits is dropped.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// An icon entry as Windows writes it: 32-bit BGRA rows bottom up, then the AND mask.
std::string bmp_entry(int size, std::array<int, 4> rgba) {
    std::string out;
    // The header written here is 4+4+4+2+2 bytes plus 24 zero bytes, 40 in all, and this first
    // field records that length.
    put_le(out, 40, 4);
    put_le(out, size, 4);
    put_le(out, size * 2, 4);  // XOR and AND bitmaps together
    put_le(out, 1, 2);
    put_le(out, 32, 2);
    out.append(24, '\0');
    // Every pixel has the same colour, so bottom-up row order cannot show here; each pixel is
    // written as B, G, R, A.
    for (int i = 0; i < size * size; ++i) {
        out.push_back(static_cast<char>(rgba[2]));
        out.push_back(static_cast<char>(rgba[1]));
        out.push_back(static_cast<char>(rgba[0]));
        out.push_back(static_cast<char>(rgba[3]));
    }
    // The AND mask is one bit per pixel, each row padded to a multiple of 4 bytes: a side of 16
    // gives 4 bytes a row, 48 gives 8. It is all zeros.
    int mask_row = ((size + 31) / 32) * 4;
    out.append(static_cast<size_t>(mask_row) * size, '\0');
    return out;
}

// size goes into the directory's width and height bytes; data holds the entry's bytes, either a
// PNG or a bitmap.
struct IconEntry {
    int size;
    std::string data;
};

// A 6-byte header, then one 16-byte directory record for each entry, then the entries' data in the
// same order.
std::string icon_file(const std::vector<IconEntry>& entries) {
    std::string out;
    put_le(out, 0, 2);
    put_le(out, 1, 2);
    put_le(out, static_cast<uint32_t>(entries.size()), 2);
    // Data starts right after the directory: with two entries the first begins at 6 + 32 = 38, and
    // each next one follows on by the previous entry's length.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
    for (const IconEntry& e : entries) {
        // Only the low byte is stored, so a size of 256 and a size of 0 are written alike.
        out.push_back(static_cast<char>(e.size & 0xff));
        out.push_back(static_cast<char>(e.size & 0xff));
        out.append(2, '\0');
        put_le(out, 1, 2);
        put_le(out, 32, 2);
        put_le(out, static_cast<uint32_t>(e.data.size()), 4);
        put_le(out, offset, 4);
        offset += static_cast<uint32_t>(e.data.size());
    }
    for (const IconEntry& e : entries) out += e.data;
    return out;
}

// Each test gets its own mkdtemp folder, so the file names used in different cases never collide.
class ImagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantrel-imaging-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // clear_cache runs after libvips starts, so open reads from disk and never returns a
        // picture decoded in another test.
        ASSERT_EQ(VIPS_INIT("imaging_test"), 0);
        clear_cache();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Returns the path, so a call can sit directly inside open(...).
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    // libvips picks the saver from the file's extension; options go to it unchanged, and nullptr
    // means its defaults.
    std::string save(const std::string& name, const VImage& image, vips::VOption* options = nullptr) const {
        image.write_to_file(path(name).c_str(), options);
        return path(name);
    }

    fs::path dir_;
};

// Every entry must be at least two characters, start with a dot, contain no upper case and appear
// exactly once; the common formats must all be present.
TEST_F(ImagingTest, ExtensionsAreLowerCaseDottedAndCoverTheCommonFormats) {
    const std::vector<std::string>& list = readable_extensions();
    for (const std::string& ext : list) {
        ASSERT_GE(ext.size(), 2u) << ext;
        EXPECT_EQ(ext[0], '.') << ext;
        EXPECT_TRUE(std::none_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isupper(c); })) << ext;
        EXPECT_EQ(std::count(list.begin(), list.end(), ext), 1) << ext;
    }
    for (const char* expected : {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".ico", ".webp", ".tif"})
        EXPECT_NE(std::find(list.begin(), list.end(), expected), list.end()) << expected;
    // Tables of numbers are not pictures.
    EXPECT_EQ(std::find(list.begin(), list.end(), ".csv"), list.end());
}

TEST_F(ImagingTest, ToRgbaGivesEightBitSrgbWithAlpha) {
    struct Case {
        const char* name;
        VImage image;
        vips::VOption* options;
        std::array<int, 4> pixel;
    };
    // At 8 bits, grey16's 0x8000 becomes 128, and rgb16's 65535 and 0x4000 become 255 and 64,
    // which are the expected pixels below.
    VImage grey = VImage::black(6, 4) + 77;
    VImage grey16 = (VImage::black(6, 4) + 0x8000)
                        .cast(VIPS_FORMAT_USHORT)
                        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16));
    VImage rgb16 = (VImage::black(6, 4, VImage::option()->set("bands", 3)) + std::vector<double>{65535, 0, 0x4000})
                       .cast(VIPS_FORMAT_USHORT)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    // palette_alpha is wholly transparent, so only its alpha is checked. The JPEG at quality 100
    // may still shift its blue by a level, which the tolerance of 1 allows.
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
        Picture rgba = open(save(c.name, c.image, c.options)).to_rgba();
        EXPECT_EQ(rgba.bands(), 4);
        Rgba pixels = rgba.pixels();
        ASSERT_EQ(pixels.width(), 6);
        ASSERT_EQ(pixels.height(), 4);
        // (3, 2) is an interior pixel of the 6×4 picture.
        std::array<int, 4> got = at(pixels, 3, 2);
        if (c.pixel[3] == 0) {
            EXPECT_EQ(got[3], 0);  // a transparent pixel's colour is anyone's
        } else {
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.pixel[i], 1) << "channel " << i;
        }
    }
}

TEST_F(ImagingTest, IconsGiveTheirLargestEntry) {
    std::string green48 = png_bytes(filled(48, 48, {0, 255, 0, 255}));
    struct Case {
        const char* name;
        std::vector<IconEntry> entries;
        int size;
        std::array<int, 4> pixel;
    };
    // In png_largest the 48-pixel PNG entry must win although it is listed between two bitmaps. In
    // bmp_largest the 32-pixel bitmap wins and must keep its alpha of 128.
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
        // The centre pixel stays clear of any edge, for a 48-pixel and a 32-pixel entry alike.
        std::array<int, 4> got = at(icon.pixels(), c.size / 2, c.size / 2);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.pixel[i], 1) << "channel " << i;
    }
}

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
    // A single pixel grown to 7×3 must keep its colour everywhere, down to the far corner.
    Picture tiny = open(save("tiny.png", filled(1, 1, {1, 2, 3, 255}))).resized(7, 3);
    EXPECT_EQ(at(tiny.pixels(), 6, 2), (std::array<int, 4>{1, 2, 3, 255}));
    // A zero width is rejected with std::invalid_argument rather than producing an empty picture.
    EXPECT_THROW(wide.resized(0, 10), std::invalid_argument);
}

TEST_F(ImagingTest, ResizeKeepsTheColourOfTransparentNeighbours) {
    // Opaque red beside fully transparent green: blending unpremultiplied
    // colours would turn the edge brownish.
    // Small pictures are resampled at once, large ones on vips' threads.
    for (int side : {8, 600}) {
        SCOPED_TRACE(side);
        VImage red = filled(side, side, {255, 0, 0, 255}), clear = filled(side, side, {0, 255, 0, 0});
        Picture pair = open(save("pair.png", red.join(clear, VIPS_DIRECTION_HORIZONTAL)));
        // Shrinking both halves to one pixel averages them: alpha comes out near half of 255,
        // while the colour, weighted by alpha, stays red because the green half has alpha 0.
        std::array<int, 4> mid = at(pair.resized(1, 1).pixels(), 0, 0);
        EXPECT_NEAR(mid[3], 128, 3);
        EXPECT_GE(mid[0], 250);
        EXPECT_LE(mid[1], 5);
    }
}

TEST_F(ImagingTest, FailuresTellMissingFromUnreadable) {
    std::string good = png_bytes(filled(64, 64, {1, 2, 3}));
    fs::create_directory(path("folder.png"));
    // A path that does not exist is FileNotFoundError even when its parent folders are missing;
    // each other failure below is an ImageError whose message names the file.
    EXPECT_THROW(open(path("nothing.png")), FileNotFoundError);
    EXPECT_THROW(open(path("nothing/at/all.png")), FileNotFoundError);
    for (auto [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"notes.txt", "just some text\n"},
             {"text.png", "just some text\n"},
             {"empty.png", ""},
             {"cut.png", good.substr(0, good.size() / 2)},
             {"table.csv", "1,2\n3,4\n"},
         }) {
        SCOPED_TRACE(name);
        std::string file = write(name, bytes);
        try {
            // pixels() is called as well, so a failure that only appears once the pixels are read
            // still counts as a failure to open.
            open(file).pixels();
            ADD_FAILURE() << "opened";
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
    }
    // A directory that exists under a picture's name counts as unreadable, not as missing.
    EXPECT_THROW(open(path("folder.png")), ImageError);
    // A cut JPEG fails as well, not as a grey lower half.
    VImage noise = srgb(VImage::gaussnoise(300, 300)
                            .bandjoin({VImage::gaussnoise(300, 300), VImage::gaussnoise(300, 300)})
                            .cast(VIPS_FORMAT_UCHAR));
    std::string jpeg = path("whole.jpg");
    noise.jpegsave(jpeg.c_str());
    // Cut to half its length, the JPEG must fail rather than decode with a filled-in lower half.
    fs::resize_file(jpeg, fs::file_size(jpeg) / 2);
    EXPECT_THROW(open(jpeg), ImageError);
}

TEST_F(ImagingTest, DecodedPicturesAreKeptUntilTheFileChanges) {
    std::string file = save("bg.png", filled(40, 30, {10, 20, 30}));
    // Opening the same unchanged file again gives the same identity, which shows the decoded
    // picture was kept.
    Picture first = open(file);
    EXPECT_EQ(open(file).identity(), first.identity());

    // Rewritten in place with another size.
    save("bg.png", filled(50, 30, {200, 20, 30}));
    Picture second = open(file);
    EXPECT_NE(second.identity(), first.identity());
    EXPECT_EQ(second.width(), 50);

    // Replaced by a file of the same size under the same name.
    std::string other = save("other.png", filled(50, 30, {0, 0, 250}));
    // The replacement has the same size and name as the picture now kept, yet must be decoded
    // anew, so matching name and size are not enough to reuse it.
    fs::rename(other, file);
    Picture third = open(file);
    EXPECT_NE(third.identity(), second.identity());
    EXPECT_EQ(at(third.pixels(), 0, 0)[2], 250);

    // Moved away, damaged, then good again: each behaves as a fresh open.
    fs::rename(file, path("elsewhere.png"));
    // Nothing kept survives a missing or damaged file: once the good file returns it is read
    // again, giving blue 250.
    EXPECT_THROW(open(file), FileNotFoundError);
    write("bg.png", "no longer a picture");
    EXPECT_THROW(open(file), ImageError);
    fs::rename(path("elsewhere.png"), file);
    EXPECT_EQ(at(open(file).pixels(), 0, 0)[2], 250);
}

TEST_F(ImagingTest, LargeJpegsDecodeSmallerForSmallTargets) {
    std::string file = save("photo.jpg", filled(800, 600, {90, 120, 150}));
    Picture full = open(file);
    EXPECT_EQ(full.width(), 800);
    // 1/4 is the smallest scale that still covers 150x120 (1/8 gives 100 wide).
    Picture quarter = open_for_size(file, 150, 120);
    // A quarter of 800×600 is 200×150.
    EXPECT_EQ(quarter.width(), 200);
    EXPECT_EQ(quarter.height(), 150);
    // Another target served by the same scale does not decode again.
    EXPECT_EQ(open_for_size(file, 190, 140).identity(), quarter.identity());
    EXPECT_EQ(open(file).identity(), full.identity());
    // A target larger than the picture is served by the full-size decode already kept.
    EXPECT_EQ(open_for_size(file, 1600, 1200).identity(), full.identity());
    // Formats that cannot decode smaller keep their size.
    EXPECT_EQ(open_for_size(save("flat.png", filled(800, 600, {1, 1, 1})), 100, 75).width(), 800);
}

TEST_F(ImagingTest, DrawingOverBlendsByAlphaAndClipsAtTheEdges) {
    struct Case {
        // White under black at alpha 128 gives 255 × 127/255 = 127. In the fifth case, blue at
        // alpha 128 under red at 128 gives alpha 128 + 128 × 127/255 ≈ 192, red 255 × 128/192 =
        // 170 and blue 128 × 127/192 ≈ 85. Two fully transparent pixels give all zeros.
        std::array<int, 4> base, over, blended;
    } cases[] = {
        {{255, 255, 255, 255}, {0, 0, 0, 128}, {127, 127, 127, 255}},
        {{255, 255, 255, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},
        {{255, 255, 255, 255}, {10, 20, 30, 0}, {255, 255, 255, 255}},
        {{0, 0, 255, 0}, {200, 0, 0, 128}, {200, 0, 0, 128}},  // nothing underneath
        {{0, 0, 255, 128}, {255, 0, 0, 128}, {170, 0, 85, 192}},
        {{9, 9, 9, 0}, {9, 9, 9, 0}, {0, 0, 0, 0}},
    };
    auto fill = [](Rgba& p, std::array<int, 4> c) {
        for (size_t i = 0; i < p.size(); ++i) p.data()[i] = static_cast<uint8_t>(c[i % 4]);
    };
    for (const Case& c : cases) {
        Rgba base(10, 8), over(4, 4);
        fill(base, c.base);
        fill(over, c.over);
        // Partly past the right and bottom edges, and from above the top-left.
        draw_over(base, over, 8, 6);
        draw_over(base, over, -2, -3);
        // The first draw covers x 8–9 and y 6–7, clipped to the 10×8 base; the second covers only
        // (0, 0) and (1, 0). The next list holds untouched neighbours, which must keep the base
        // colour.
        for (auto [x, y] : std::vector<std::pair<int, int>>{{8, 6}, {9, 7}, {0, 0}, {1, 0}})
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(at(base, x, y)[i], c.blended[i], 1) << x << "," << y << " " << i;
        for (auto [x, y] : std::vector<std::pair<int, int>>{{7, 6}, {8, 5}, {2, 0}, {0, 1}, {5, 4}})
            EXPECT_EQ(at(base, x, y), c.base) << x << "," << y;
    }
}

}  // namespace

namespace {

// Three distinct bands of texture, so a mix-up of bands or rows shows.
VImage texture(int w, int h) {
    // Blurred noise gives both smooth runs and detail. Rotating and flipping the same noise makes
    // the three bands differ, so a swapped band or row shows.
    VImage noise = VImage::gaussnoise(w, h, VImage::option()->set("sigma", 60.0)).gaussblur(1.5);
    return srgb(VImage::bandjoin({noise, noise.rot180(), noise.flip(VIPS_DIRECTION_HORIZONTAL)}).cast(VIPS_FORMAT_UCHAR));
}

// The opaque fast path against libvips: its reducers when shrinking, its
// bicubic interpolator with pixel centres lined up when growing.
TEST_F(ImagingTest, OpaqueResizeMatchesTheReferenceResamplers) {
    // Small pictures are resampled at once, large ones on vips' threads.
    const std::string small = save("small.png", texture(300, 200)), large = save("large.png", texture(900, 600));
    std::string file;
    VImage rgb;
    // The shrinking reference: libvips resize with separate horizontal and vertical scales and the
    // matching kernel.
    auto reduced = [&](int w, int h, VipsKernel kernel) {
        return rgb.resize(double(w) / rgb.width(),
                          VImage::option()->set("vscale", double(h) / rgb.height())->set("kernel", kernel));
    };
    // The growing reference: a bicubic affine with ±0.5 input and output offsets, which lines up
    // pixel centres. oarea crops the result to exactly w×h, and the copy extend repeats edge
    // pixels.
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
        ASSERT_EQ(rgb.bands(), 3);
        // resized_pixels goes from file to resized RGBA in one call; this is the path under test.
        Rgba ours = resized_pixels(file, c.w, c.h, c.filter);
        ASSERT_EQ(ours.width(), c.w);
        ASSERT_EQ(ours.height(), c.h);
        VImage ref = c.grows ? grown(c.w, c.h, c.kernel) : reduced(c.w, c.h, c.kernel);
        ASSERT_EQ(ref.width(), c.w);
        ASSERT_EQ(ref.height(), c.h);
        size_t n = 0;
        auto* expected = static_cast<const uint8_t*>(ref.write_to_memory(&n));
        int worst = 0;
        bool opaque = true;
        // Ours has four bytes a pixel and the reference three, so they are indexed with different
        // strides; every alpha of ours must be 255.
        for (int i = 0; i < c.w * c.h; ++i) {
            for (int b = 0; b < 3; ++b)
                worst = std::max(worst, std::abs(int(ours.data()[i * 4 + b]) - int(expected[i * 3 + b])));
            opaque = opaque && ours.data()[i * 4 + 3] == 255;
        }
        g_free(const_cast<uint8_t*>(expected));
        EXPECT_LE(worst, 4);
        EXPECT_TRUE(opaque);
    }
}

TEST_F(ImagingTest, TruncatedJpegFailsThroughTheDirectResize) {
    std::string jpeg = path("cut.jpg");
    texture(400, 300).jpegsave(jpeg.c_str());
    fs::resize_file(jpeg, fs::file_size(jpeg) / 2);
    // A truncated JPEG must fail on the direct file-to-resize path too, not only through open.
    EXPECT_THROW(resized_pixels(jpeg, 200, 150, Filter::bicubic), ImageError);
}

}  // namespace

namespace {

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
    // Rows are written bottom row first, so colour's y counts from the top as in the decoded
    // picture.
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            std::array<int, 4> c = colour(x, y);
            for (int i : {2, 1, 0, 3}) out.push_back(static_cast<char>(c[i]));
        }
    // An empty AND mask: a side of 32 gives 4 bytes a row, 128 bytes in all.
    out.append(static_cast<size_t>((size + 31) / 32 * 4) * size, '\0');
    return out;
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
        // page 1 picks the second entry, counted from zero: the 32-pixel bitmap under test.
        VImage magick = VImage::magickload(file.c_str(), VImage::option()->set("page", 1));
        ASSERT_EQ(magick.bands(), 4);
        // (12, 25) lies in the blue lower half of halves and in the right-hand colour of no_alpha.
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
