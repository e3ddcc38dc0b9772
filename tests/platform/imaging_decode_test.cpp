// Decoding picture files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vips/vips8>
#include <zlib.h>

#include <stdexcept>

#include "core/errors.h"
#include "platform/imaging.h"
#include "platform/imaging_decode.h"
#include "platform/imaging_impl.h"
#include "platform/imaging_fixtures.h"

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::imaging;
using namespace vantrel::imaging::testing;
using vips::VImage;

namespace {

TEST_F(ImagingTest, FailuresTellMissingFromUnreadable) {
    std::string good = png_bytes(filled(64, 64, {1, 2, 3}));
    fs::create_directory(path("folder.png"));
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
            open(file).pixels();
            ADD_FAILURE() << "opened";
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(open(path("folder.png")), ImageError);
    // A cut JPEG fails as well, not as a grey lower half.
    VImage noise = srgb(VImage::gaussnoise(300, 300)
                            .bandjoin({VImage::gaussnoise(300, 300), VImage::gaussnoise(300, 300)})
                            .cast(VIPS_FORMAT_UCHAR));
    std::string jpeg = path("whole.jpg");
    noise.jpegsave(jpeg.c_str());
    fs::resize_file(jpeg, fs::file_size(jpeg) / 2);
    EXPECT_THROW(open(jpeg), ImageError);
}

TEST_F(ImagingTest, LargeJpegsDecodeSmallerForSmallTargets) {
    std::string file = save("photo.jpg", filled(800, 600, {90, 120, 150}));
    Picture full = open(file);
    EXPECT_EQ(full.width(), 800);
    // 1/4 is the smallest scale that still covers 150x120 (1/8 gives 100 wide).
    Picture quarter = open_for_size(file, 150, 120);
    EXPECT_EQ(quarter.width(), 200);
    EXPECT_EQ(quarter.height(), 150);
    // Another target served by the same scale does not decode again.
    EXPECT_EQ(open_for_size(file, 190, 140).identity(), quarter.identity());
    EXPECT_EQ(open(file).identity(), full.identity());
    EXPECT_EQ(open_for_size(file, 1600, 1200).identity(), full.identity());
}

TEST_F(ImagingTest, TruncatedJpegFailsThroughTheDirectResize) {
    std::string jpeg = path("cut.jpg");
    texture(400, 300).jpegsave(jpeg.c_str());
    fs::resize_file(jpeg, fs::file_size(jpeg) / 2);
    EXPECT_THROW(resized_pixels(jpeg, 200, 150, Filter::bicubic), ImageError);
}

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void put_chunk(std::string& png, const char* type, const std::string& data) {
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put_be32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A black 1-bit PNG of width x height whose IDAT holds `rows` rows (all of
// them for -1), compressed as it is written.
std::string one_bit_png(std::uint32_t width, std::uint32_t height, long long rows = -1) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_be32(header, width);
    put_be32(header, height);
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
    put_chunk(png, "IHDR", header);
    const std::vector<unsigned char> row(1 + (width + 7) / 8, 0);
    z_stream z{};
    // Runs of zeros: run-length matches are enough, and quick.
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
    std::string idat;
    std::vector<unsigned char> out(1 << 20);
    const long long count = rows < 0 ? height : rows;
    for (long long y = 0; y <= count; ++y) {
        const bool last = y == count;
        z.next_in = const_cast<unsigned char*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    put_chunk(png, "IDAT", idat);
    put_chunk(png, "IEND", "");
    return png;
}

// The decoding and the resize beside it share the record of rows done; the
// resize failing at once must leave the decoding nothing freed to write to.
TEST_F(ImagingTest, ResizingWhileDecodingSurvivesAnEarlyFailure) {
    const std::string file = write("black.png", one_bit_png(8000, 8000));
    EXPECT_THROW(resized_pixels(file, 0, 750, Filter::bicubic), std::invalid_argument);

    const detail::WhileDecoding fails = [](const Picture&) { throw std::runtime_error("given up"); };
    VImage sequential = VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    EXPECT_THROW(detail::read_into_memory(sequential, &fails), std::runtime_error);

    // A resize that reads some rows first, then fails.
    const detail::WhileDecoding fails_later = [](const Picture& picture) {
        detail::image_of(picture).crop(0, 0, 100, 300).copy_memory();
        throw std::runtime_error("given up later");
    };
    sequential = VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    EXPECT_THROW(detail::read_into_memory(sequential, &fails_later), std::runtime_error);

    Rgba pixels = resized_pixels(file, 100, 75, Filter::bicubic);
    EXPECT_EQ(pixels.width(), 100);
    EXPECT_EQ(at(pixels, 50, 40), (std::array<int, 4>{0, 0, 0, 255}));
}

// A file of a few hundred kilobytes can claim billions of pixels: refused
// from its header, before anything is decoded.
TEST_F(ImagingTest, PicturesOfTooManyPixelsAreRefused) {
    const std::string claim = one_bit_png(60000, 60000, 10);
    const std::string just_over = one_bit_png(10000, 10001);
    const std::string huge = one_bit_png(60000, 60000);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"whole.png", huge},
        {"claim.png", claim},
        {"just_over.png", just_over},
        {"claim.ico", icon_file({{0, claim}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.name, c.bytes);
        for (int target : {0, 750}) {
            try {
                if (target)
                    resized_pixels(file, 1280, target, Filter::bicubic);
                else
                    open(file);
                ADD_FAILURE() << "opened";
            } catch (const ImageError& e) {
                EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
            }
        }
    }
}

// Formats the decoder cannot shrink are shrunk by boxes as their rows arrive,
// to no less than twice the size asked; those whose loader can scale, by it.
TEST_F(ImagingTest, EveryFormatDecodesAtTheSizeNeeded) {
    const VImage picture = texture(800, 600);
    for (const char* name : {"picture.png", "picture.webp", "picture.tif"}) {
        SCOPED_TRACE(name);
        const std::string file = save(name, picture);
        EXPECT_EQ(open(file).width(), 800);
        Picture small = open_for_size(file, 100, 75);
        EXPECT_EQ(small.width(), 200);
        EXPECT_EQ(small.height(), 150);
        // Not smaller than twice the size asked.
        Picture larger = open_for_size(file, 110, 75);
        EXPECT_EQ(larger.width(), 267);  // 800 / 3, rounded
        EXPECT_EQ(open_for_size(file, 401, 100).width(), 800);
        EXPECT_EQ(resized_pixels(file, 100, 75, Filter::lanczos).width(), 100);
    }
    // Boxes mix colours premultiplied: transparent green lends no colour to opaque red.
    VImage red = filled(402, 600, {255, 0, 0, 255}), clear = filled(398, 600, {0, 255, 0, 0});
    const std::string pair = save("pair.png", red.join(clear, VIPS_DIRECTION_HORIZONTAL));
    Picture shrunk = open_for_size(pair, 100, 75);
    ASSERT_EQ(shrunk.width(), 200);
    const std::array<int, 4> edge = at(shrunk.pixels(), 100, 70);
    EXPECT_NEAR(edge[3], 128, 2);
    EXPECT_GE(edge[0], 250);
    EXPECT_LE(edge[1], 5);
}

}  // namespace
