// One folder as the walks see it, the identity of a folder, and a name found
// whatever its case.

#include "platform/folder_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

class FolderListingTest : public ::testing::Test {
protected:
    // The temporary ofstream closes at the end of the statement, so the file is complete before
    // the next line runs.
    void put(const fs::path& path) { std::ofstream(path) << "x"; }
    static std::vector<std::string> sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder dir_{"vantrel-listing"};
};

// Links to a file and dangling links are listed with the files; the link to a folder is listed in
// neither list, while a hidden folder is listed.
TEST_F(FolderListingTest, FoldersAndFilesApartAndNoLinkToAFolder) {
    fs::create_directory(dir_ / "sub");
    fs::create_directory(dir_ / ".hidden");
    put(dir_ / "book.exe");
    put(dir_ / "notes");
    fs::create_symlink("book.exe", dir_ / "link to file");
    fs::create_symlink("sub", dir_ / "link to folder");
    fs::create_symlink("nowhere", dir_ / "dangling");
    std::optional<FolderListing> listing = list_folder(dir_.string());
    ASSERT_TRUE(listing);
    EXPECT_EQ(sorted(listing->folders), (std::vector<std::string>{".hidden", "sub"}));
    EXPECT_EQ(sorted(listing->files), (std::vector<std::string>{"book.exe", "dangling", "link to file", "notes"}));

    // The open folder lists the same, in the same order, and calls regular
    // only what the folder itself says is one: a link needs a look.
    std::optional<OpenFolder> open = OpenFolder::open(dir_.string());
    ASSERT_TRUE(open);
    // regular is filled parallel to the files: true only for book.exe and notes, false for "link
    // to file" even though it leads to a regular file.
    std::vector<bool> regular;
    std::optional<FolderListing> again = open->list(regular);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->folders, listing->folders);
    ASSERT_EQ(again->files, listing->files);
    ASSERT_EQ(regular.size(), again->files.size());
    for (size_t i = 0; i < regular.size(); ++i)
        EXPECT_EQ(regular[i], again->files[i] == "book.exe" || again->files[i] == "notes") << again->files[i];
    // The id from the open folder equals the one id_of gives for the same path, and a regular file
    // cannot be opened as a folder.
    EXPECT_EQ(open->id(), id_of(dir_.string()));
    EXPECT_FALSE(OpenFolder::open((dir_ / "book.exe").string()));
}

TEST_F(FolderListingTest, WhatIsNoFolderCannotBeListed) {
    put(dir_ / "file");
    for (const fs::path& path : {dir_ / "missing", dir_ / "file"}) {
        SCOPED_TRACE(path.string());
        // A missing path and a regular file both give nullopt rather than an empty listing.
        EXPECT_FALSE(list_folder(path.string()));
    }
    const std::optional<FolderListing> empty = list_folder(dir_.string());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->files, std::vector<std::string>{"file"});
    EXPECT_TRUE(empty->folders.empty());
}

TEST(LastComponent, TextAfterTheLastSlash) {
    struct Case {
        std::string path, last;
    } cases[] = {
        {"/home/reader/Books", "Books"}, {"Books", "Books"}, {"/", ""}, {"", ""}, {"/a/b/", ""},
    };
    // "/", "" and a path ending in a slash all give an empty last component.
    for (const Case& c : cases) EXPECT_EQ(last_component(c.path), c.last) << c.path;
}

TEST_F(FolderListingTest, OneFolderByAnyPathHasOneId) {
    fs::create_directory(dir_ / "a");
    fs::create_directory(dir_ / "b");
    fs::create_symlink("a", dir_ / "to a");
    const FolderId a = id_of((dir_ / "a").string());
    // The link and the path through b/.. reach the same folder and so give the same id.
    EXPECT_EQ(a, id_of((dir_ / "to a").string()));
    EXPECT_EQ(a, id_of((dir_ / "b" / ".." / "a").string()));
    EXPECT_FALSE(a == id_of((dir_ / "b").string()));
    const FolderId missing = id_of((dir_ / "missing").string());
    // The id of a missing path compares unequal even to itself, so a failed lookup never matches
    // any folder.
    EXPECT_FALSE(missing == missing);
    EXPECT_FALSE(missing == a);
}

TEST_F(FolderListingTest, ANameIsFoundWhateverItsAsciiCase) {
    put(dir_ / "Tessary.ico");
    put(dir_ / "exact.png");
    put(dir_ / "EXACT.png");
    put(dir_ / "Ärger.png");
    struct Case {
        std::string asked;
        std::optional<std::string> found;
    } cases[] = {
        {"tessary.ico", "Tessary.ico"},
        {"TESSARY.ICO", "Tessary.ico"},
        {"exact.png", "exact.png"},  // the exact name wins
        {"EXACT.png", "EXACT.png"},
        {"ärger.png", std::nullopt},  // only ASCII letters fold
        {"tessary.ic", std::nullopt},
        {"missing.png", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // When both exact.png and EXACT.png exist, each exact spelling finds itself; Ä does not
        // fold to ä, and a shorter name is no match.
        const std::optional<std::string> found = resolve_path_nocase((dir_ / c.asked).string());
        if (c.found)
            EXPECT_EQ(found, (dir_ / *c.found).string());
        else
            EXPECT_FALSE(found) << *found;
    }
    // A missing folder in the middle of the path gives nullopt as well.
    EXPECT_FALSE(resolve_path_nocase((dir_ / "missing" / "tessary.ico").string()));
}

}  // namespace
}  // namespace vantrel
