/*
 * Checks the asset paths Textures builds from a root folder, the error it raises when a file is
 * absent, and the helpers path_join and Themes. Each TexturesTest gets its own temporary folder
 * whose assets subfolder holds a one-byte file for every name in kAssetFiles. A Textures built
 * there therefore succeeds until a test removes or replaces a file. missing_message builds one and
 * returns the error text, or an empty string when nothing failed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/errors.h"
#include "support/temp_folder.h"
#include "support/txe.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// These are the nineteen names SetUp creates, which is the count all() must return. The capital T
// in Tessary.ico is what the case tests below depend on.
const char* kAssetFiles[] = {"half_life.ico", "Tessary.ico",   "open_book.png", "open_book.ico", "add_book.png",
                             "add_book.ico",  "settings_icon.png", "refresh.png", "download2.png", "search_icon.png",
                             "search_icon.ico", "beach_ball.png", "transparent.png", "download.png", "download.ico",
                             "clock.png",     "clock.ico",     "about.png",     "about.ico"};

class TexturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "assets");
        for (const char* f : kAssetFiles) std::ofstream(root_ / "assets" / f) << "x";
    }
    // Returns what() of a thrown FileNotFoundError, or an empty string when construction throws
    // nothing. Any other exception type passes through and fails the test.
    std::string missing_message() {
        try {
            Textures t(root_.string());
        } catch (const FileNotFoundError& e) {
            return e.what();
        }
        return "";
    }
    testing::TempFolder root_{"vantrel-txe"};
};

TEST_F(TexturesTest, PathsInOrderWithTheFirstTwoJoinedWithTheirSlash) {
    Textures t(root_.string());
    EXPECT_EQ(t.half_life_icon, root_.string() + "/assets/half_life.ico");
    EXPECT_EQ(t.open_book_picture, root_.string() + "/assets/open_book.png");
    EXPECT_EQ(t.import_icon, root_.string() + "/assets/download2.png");
    EXPECT_EQ(t.about_icon, root_.string() + "/assets/about.ico");
    EXPECT_EQ(t.all().size(), 19u);
}

TEST_F(TexturesTest, ApplicationIconIsFoundWhateverTheCaseOfItsName) {
    Textures t(root_.string());
    // The table writes Tessary.ico; the program asks for tessary.ico.
    EXPECT_EQ(t.tessary, root_.string() + "/assets/Tessary.ico");
    EXPECT_TRUE(fs::exists(t.tessary));
}

TEST_F(TexturesTest, ExactNameWinsOverOtherCases) {
    std::ofstream(root_ / "assets" / "tessary.ico") << "y";
    EXPECT_EQ(Textures(root_.string()).tessary, root_.string() + "/assets/tessary.ico");
}

// about.ico is last in the table and refresh.png comes before clock.png. So the message names only
// the missing file that comes first in table order, whatever was removed first.
TEST_F(TexturesTest, OnlyTheFirstMissingFileIsNamed) {
    fs::remove(root_ / "assets" / "about.ico");
    EXPECT_EQ(missing_message(), "資源 " + root_.string() + "/assets/about.ico 遺失");
    fs::remove(root_ / "assets" / "refresh.png");
    fs::remove(root_ / "assets" / "clock.png");
    EXPECT_EQ(missing_message(), "資源 " + root_.string() + "/assets/refresh.png 遺失");
}

// Only the name is checked: a directory called clock.ico counts as the file.
TEST_F(TexturesTest, AFolderOfTheNameCountsAsPresent) {
    fs::remove(root_ / "assets" / "clock.ico");
    fs::create_directory(root_ / "assets" / "clock.ico");
    EXPECT_EQ(missing_message(), "");
}

// A trailing slash on the first part is not doubled, so "/" joined with "assets" gives "/assets".
TEST(PathJoin, OneSeparatorBetweenParts) {
    EXPECT_EQ(path_join("/books", "config.ini"), "/books/config.ini");
    EXPECT_EQ(path_join("/books/", "config.ini"), "/books/config.ini");
    EXPECT_EQ(path_join("/", "assets", "a.png"), "/assets/a.png");
}

// An empty root and a real one give the same values, so none of these defaults comes from the
// root.
TEST(Themes, DefaultsWhateverTheRoot) {
    for (const char* root : {"", "/somewhere"}) {
        Themes t(root);
        EXPECT_EQ(t.tool_bar_color, "#ffb60a");
        EXPECT_EQ(t.main_label_background_color, std::optional<std::string>("#ffffff"));
        EXPECT_EQ(t.window_style, "light");
        EXPECT_EQ(t.button_style_list, (std::vector<std::string>{"default", "dark", "light", "original blue"}));
    }
}

TEST(CheckTextValidHexCode, RefusesEveryTextAndFailsOnAnEmptyOne) {
    for (const char* text : {"#fff", "#ffb60a", "fff", "#12", "#ggg", "a"}) EXPECT_FALSE(check_text_valid_hex_code(text)) << text;
    EXPECT_THROW(check_text_valid_hex_code(""), std::out_of_range);
}

}  // namespace
}  // namespace vantrel
