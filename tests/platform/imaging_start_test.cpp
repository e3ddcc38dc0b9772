// The imaging library started with the common formats only: the rarer ones
// arrive when a picture or the extension list needs them. Each case runs in a
// process of its own, so each starts the library afresh.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vips/vips8>

#include "platform/imaging.h"
#include "support/own_process.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace vantrel::imaging;
using vips::VImage;
using vantrel::testing::in_own_process;

namespace {

// A TrueType file of the system's, or "" where it has none.
std::string some_truetype_font() {
    FcPattern* any = FcPatternCreate();
    FcObjectSet* file = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, any, file);
    std::string found;
    for (int i = 0; fonts && i < fonts->nfont && found.empty(); ++i) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &name) == FcResultMatch && fs::path(reinterpret_cast<char*>(name)).extension() == ".ttf")
            found = reinterpret_cast<char*>(name);
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(file);
    FcPatternDestroy(any);
    return found;
}

bool module_loaded() { return vips_type_find("VipsForeignLoad", "magickload") != 0; }

void put_le(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A 24-bit Windows bitmap of one colour: only ImageMagick's module reads it.
std::string bmp_file(int w, int h, std::array<int, 3> rgb) {
    const int row = (w * 3 + 3) / 4 * 4;
    std::string out = "BM";
    put_le(out, 54 + row * h, 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4);
    put_le(out, 40, 4);
    put_le(out, w, 4);
    put_le(out, h, 4);
    put_le(out, 1, 2);
    put_le(out, 24, 2);
    put_le(out, 0, 4);
    put_le(out, row * h, 4);
    out.append(16, '\0');
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c : {rgb[2], rgb[1], rgb[0]}) out.push_back(static_cast<char>(c));
        out.append(row - w * 3, '\0');
    }
    return out;
}

class DeferredFormatsTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return (dir_ / name).string(); }
    vantrel::testing::TempFolder dir_{"vantrel-formats"};
};

TEST_F(DeferredFormatsTest, CommonPicturesOpenWithoutTheModulesAndTheOthersBringThem) {
    in_own_process([&] {
        ::unsetenv("VIPSHOME");
        start_with_common_formats();
        EXPECT_EQ(std::getenv("VIPSHOME"), nullptr);
        EXPECT_FALSE(module_loaded());

        VImage red = (VImage::black(8, 6, VImage::option()->set("bands", 3)) + std::vector<double>{255, 0, 0})
                         .cast(VIPS_FORMAT_UCHAR)
                         .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        red.write_to_file(path("red.png").c_str());
        red.write_to_file(path("red.jpg").c_str(), VImage::option()->set("Q", 100));
        for (const char* name : {"red.png", "red.jpg"}) {
            Rgba pixels = open(path(name)).to_rgba().pixels();
            EXPECT_GE(pixels.data()[0], 250) << name;
            EXPECT_LE(pixels.data()[1], 5) << name;
        }
        EXPECT_FALSE(module_loaded());

        std::ofstream(path("blue.bmp"), std::ios::binary) << bmp_file(5, 3, {0, 0, 255});
        Picture blue = open(path("blue.bmp"));
        EXPECT_TRUE(module_loaded());
        ASSERT_EQ(blue.width(), 5);
        ASSERT_EQ(blue.height(), 3);
        Rgba pixels = blue.to_rgba().pixels();
        EXPECT_EQ((std::array<int, 4>{pixels.data()[0], pixels.data()[1], pixels.data()[2], pixels.data()[3]}),
                  (std::array<int, 4>{0, 0, 255, 255}));

        // Still nothing there for what is no picture at all.
        std::ofstream(path("words.bmp")) << "not a bitmap";
        EXPECT_THROW(open(path("words.bmp")), ImageError);
    });
}

TEST_F(DeferredFormatsTest, ExtensionsAreLowerCaseDottedAndCoverTheCommonFormats) {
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

TEST_F(DeferredFormatsTest, TheExtensionListNamesTheModulesFormatsToo) {
    in_own_process([&] {
        start_with_common_formats();
        const std::vector<std::string>& list = readable_extensions();
        for (const char* ext : {".png", ".jpg", ".bmp", ".ico", ".heic", ".avif", ".pdf", ".jxl"})
            EXPECT_NE(std::find(list.begin(), list.end(), ext), list.end()) << ext;
    });
}

TEST_F(DeferredFormatsTest, TheBackgroundLoadBringsTheModules) {
    in_own_process([&] {
        start_with_common_formats();
        ASSERT_FALSE(module_loaded());
        load_all_formats_in_background();
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!module_loaded() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(module_loaded());
    });
}

// ImageMagick, reading a font file, builds its list of fonts and then drops
// one reference too many on fontconfig's configuration: the one the windows'
// fonts are looked up in, from whichever thread it happens on.
TEST_F(DeferredFormatsTest, AFontFileReadAsAPictureLeavesTheWindowsFontConfiguration) {
    in_own_process([&] {
        const std::string font = some_truetype_font();
        if (font.empty()) GTEST_SKIP() << "no TrueType font on this system";
        FcConfig* windows = FcConfigGetCurrent();
        // Marks this configuration: a fresh one has no fonts of the program's own.
        ASSERT_TRUE(FcConfigAppFontAddFile(windows, reinterpret_cast<const FcChar8*>(font.c_str())));
        try {
            open(font).to_rgba();
        } catch (const ImageError&) {
            // Whether it makes a picture of it does not matter here.
        }
        FcFontSet* own = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
        EXPECT_TRUE(own && own->nfont == 1) << "fontconfig's configuration was replaced";
    });
}

TEST_F(DeferredFormatsTest, AVipsHomeOfTheUsersOwnIsLeftAsItIs) {
    in_own_process([&] {
        ::setenv("VIPSHOME", "/usr", 1);
        start_with_common_formats();
        EXPECT_STREQ(std::getenv("VIPSHOME"), "/usr");
        EXPECT_TRUE(module_loaded());
    });
}

}  // namespace
