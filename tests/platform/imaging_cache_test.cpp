// The picture cache.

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

TEST_F(ImagingTest, DecodedPicturesAreKeptUntilTheFileChanges) {
    std::string file = save("bg.png", filled(40, 30, {10, 20, 30}));
    Picture first = open(file);
    EXPECT_EQ(open(file).identity(), first.identity());

    // Rewritten in place with another size.
    save("bg.png", filled(50, 30, {200, 20, 30}));
    Picture second = open(file);
    EXPECT_NE(second.identity(), first.identity());
    EXPECT_EQ(second.width(), 50);

    // Replaced by a file of the same size under the same name.
    std::string other = save("other.png", filled(50, 30, {0, 0, 250}));
    fs::rename(other, file);
    Picture third = open(file);
    EXPECT_NE(third.identity(), second.identity());
    EXPECT_EQ(at(third.pixels(), 0, 0)[2], 250);

    // Moved away, damaged, then good again: each behaves as a fresh open.
    fs::rename(file, path("elsewhere.png"));
    EXPECT_THROW(open(file), FileNotFoundError);
    write("bg.png", "no longer a picture");
    EXPECT_THROW(open(file), ImageError);
    fs::rename(path("elsewhere.png"), file);
    EXPECT_EQ(at(open(file).pixels(), 0, 0)[2], 250);
}

}  // namespace

namespace {

// Backgrounds and photos are large: the cache keeps the newest one only, so
// changing the background lets the old one go.
TEST_F(ImagingTest, OnlyTheNewestLargePictureIsKept) {
    const std::string first = save("first.png", filled(800, 600, {1, 2, 3}));
    const std::string second = save("second.png", filled(800, 600, {4, 5, 6}));
    const std::string icon = save("icon.png", filled(64, 64, {7, 8, 9}));
    Picture kept_icon = open(icon);
    Picture old = open(first);
    EXPECT_EQ(open(first).identity(), old.identity());
    open(second);
    EXPECT_NE(open(first).identity(), old.identity());
    EXPECT_EQ(open(icon).identity(), kept_icon.identity());
}

}  // namespace
