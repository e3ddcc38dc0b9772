// The imaging module is loaded when a picture first needs libvips, and not
// before: this program links none of it, as the real one does not, so it
// finds the module as a copy of the program run outside the build does.
// Each case runs in a process of its own, so each loads it afresh.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "platform/imaging.h"
#include "support/own_process.h"

using namespace vantrel::imaging;
using vantrel::testing::in_own_process;

namespace {

bool mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

std::array<int, 4> at(const Rgba& p, int x, int y) {
    const std::uint8_t* px = p.data() + (static_cast<std::size_t>(y) * p.width() + x) * 4;
    return {px[0], px[1], px[2], px[3]};
}

// A grey PNG, which only libvips reads.
std::string grey_png(const std::string& path, int width, int height, std::uint8_t level) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_GRAY;
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, level);
    EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
    return path;
}

// An RGBA PNG of one colour, which we read ourselves.
std::string rgba_png(const std::string& path, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 200);
    EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
    return path;
}

class ImagingModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantrel-module-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(ImagingModuleTest, TheProgramsOwnPicturesNeedNoLibvips) {
    in_own_process([&] {
        const std::string assets = VANTREL_ASSETS_DIR;
        for (const char* name : {"open_book.png", "about.png", "transparent.png", "Tessary.ico", "open_book.ico"}) {
            SCOPED_TRACE(name);
            Picture picture = open(assets + "/" + name);
            EXPECT_GT(picture.width(), 0);
            Rgba button = picture.to_rgba().resized(100, 100, Filter::lanczos).pixels();
            EXPECT_EQ(button.width(), 100);
            EXPECT_EQ(button.height(), 100);
        }
        EXPECT_FALSE(mapped("vantrel-imaging.so"));
        EXPECT_FALSE(mapped("libvips"));
    });
}

TEST_F(ImagingModuleTest, OtherPicturesAndTheExtensionListLoadTheModule) {
    in_own_process([&] {
        const std::string grey = grey_png((dir_ / "grey.png").string(), 6, 4, 77);
        Picture picture = open(grey);
        EXPECT_TRUE(mapped("vantrel-imaging.so"));
        EXPECT_TRUE(mapped("libvips"));
        ASSERT_EQ(picture.width(), 6);
        EXPECT_EQ(at(picture.pixels(), 5, 3), (std::array<int, 4>{77, 77, 77, 255}));
        // Larger than our own resamplers take at once: resized by libvips.
        Rgba wide = open(std::string(VANTREL_ASSETS_DIR) + "/about.png").to_rgba().resized(1280, 750).pixels();
        EXPECT_EQ(wide.width(), 1280);
        const std::vector<std::string>& list = readable_extensions();
        for (const char* ext : {".png", ".jpg", ".gif", ".bmp", ".heic"})
            EXPECT_NE(std::find(list.begin(), list.end(), ext), list.end()) << ext;
    });
}

TEST_F(ImagingModuleTest, OpeningWithoutTheModuleGivesOnlyWhatNeedsNone) {
    in_own_process([&] {
        const std::string assets = VANTREL_ASSETS_DIR;
        for (const char* name : {"open_book.png", "Tessary.ico"}) {
            SCOPED_TRACE(name);
            std::optional<Picture> picture = open_without_module(assets + "/" + name);
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->to_rgba().resized(100, 100).pixels().width(), 100);
        }
        struct Case {
            const char* what;
            std::string path;
        } const left_to_the_module[] = {
            {"a grey PNG", grey_png((dir_ / "grey.png").string(), 6, 4, 77)},
            {"a PNG too large for our resamplers", rgba_png((dir_ / "large.png").string(), 600, 600)},
        };
        for (const Case& c : left_to_the_module) EXPECT_FALSE(open_without_module(c.path)) << c.what;
        EXPECT_THROW(open_without_module(dir_ / "missing.png"), vantrel::FileNotFoundError);
        EXPECT_FALSE(mapped("vantrel-imaging.so"));
        // The large one is still read, by the module, when asked for as usual.
        EXPECT_EQ(open(dir_ / "large.png").width(), 600);
    });
}

TEST_F(ImagingModuleTest, StartingNowLoadsTheModule) {
    in_own_process([&] {
        EXPECT_FALSE(mapped("libvips"));
        start_with_common_formats();
        EXPECT_TRUE(mapped("vantrel-imaging.so"));
        EXPECT_TRUE(mapped("libvips"));
    });
}

}  // namespace
