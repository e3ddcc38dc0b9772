// The open-book window's edits of config.ini: appending a book line and
// taking a book's lines out.

#include "books_fixture.h"
#include "core/config_writers.h"
#include "support/gui_harness.h"

namespace vantrel::testing {
namespace {

// Fixture giving tests the open-book window's own books_dict by reference, so set(), clear() and
// the checks act on the live catalogue while put() and bytes() handle config.ini on disk.
class CatalogueEditsTest : public BooksTest {
protected:
    BooksDict& catalogue() { return window().books_dict; }
    // Keys come out in the catalogue's iteration order, so comparing against a vector checks that
    // order as well as the contents.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& [name, info] : catalogue()) out.emplace_back(name);
        return out;
    }
};

// With no config.ini, the first add writes globals::data as the template, and each add then
// appends CR LF plus its line, with no line end after the last one. A repeated name adds a second
// line rather than replacing the first: template + "\r\nAdd>{Novel}~{D:\\Books\\novel.exe}" +
// "\r\nAdd>{Novel}~{again}". add_book only writes the file, so the catalogue stays empty.
TEST_F(CatalogueEditsTest, AddOnAMissingFileWritesTheTemplateThenTheLine) {
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(window().add_book("Novel", "D:\\Books\\novel.exe"));
    EXPECT_TRUE(window().add_book("Novel", "again"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[info]新增 Novel 到配置檔案\n[info]新增 Novel 到配置檔案\n");
    EXPECT_EQ(bytes(), std::string(globals::data) + "\r\nAdd>{Novel}~{D:\\Books\\novel.exe}\r\nAdd>{Novel}~{again}");
    EXPECT_TRUE(catalogue().empty());
}

// An empty name or path fails with no box. Text that cannot sit inside Add>{...}~{...} fails with
// exactly one warning box. In neither case is anything printed or the file created.
TEST_F(CatalogueEditsTest, AddRefusesEmptyTextsSilentlyAndUncarriableOnesWithTheWarning) {
    struct Case {
        std::string name, path;
        bool warned;
    } cases[] = {
        {"", "D:\\novel.exe", false},
        {"Novel", "", false},
        {"a>b", "D:\\novel.exe", true},
        {"a~b", "D:\\novel.exe", true},
        {"Novel", "C:\\PROGRA~1\\novel.exe", true},
        {"two\nlines", "D:\\novel.exe", true},
        {"Novel", "D:\\novel.exe\r", true},
        {"{Novel}", "D:\\novel.exe", true},
        {"Novel", "/books/\"novel\".sh", true},
        {"\xFF\xFE", "D:\\novel.exe", true},
        {"Novel", "/books/\xED\xA0\x80.sh", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.path);
        // A fresh answerer per case, so boxes() holds only what this call raised.
        BoxAnswerer answerer;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(window().add_book(c.name, c.path));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(bytes(), std::nullopt) << "the file must not even be created";
        std::vector<BoxRecord> boxes = answerer.boxes();
        // ASSERT keeps boxes[0] from being read when no box was expected.
        ASSERT_EQ(boxes.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(boxes[0].title, kBookLineRefusedTitle);
            EXPECT_EQ(boxes[0].message, kBookLineRefusedText);
            EXPECT_EQ(boxes[0].icon, "warning");
        }
    }
}

// Removal goes by the exact name Book: indented copies go too, but comments, other names,
// three-field lines, AddX and AutoOpen lines stay.
TEST_F(CatalogueEditsTest, DeleteTakesOnlyTheBooksOwnLinesAndReportsTheFirstPositionOfEach) {
    // LF line ends: the rewrite gives CR LF throughout.
    put("# Add>{Book}~{comment}\n"
        "Add>{Book}~{a}\n"
        "Add>{Book 2}~{b}\n"
        "  Add>{Book}~{a}\n"
        "Add>{Book}~{b}~{c}\n"
        "AddX>{Book}~{x}\n"
        "AutoOpen>[Book]~[7:14:5]\n"
        "Add>{Book}~{a}\n"
        "Add>{\"Book\"}~{q}\n"
        "Add>{Book}~{z}");
    // The catalogue gives Book only the path a, yet the z line is removed as well, so the file
    // edit matches on the name alone.
    catalogue().set("Book", {"a"});
    catalogue().set("Book 2", {"b"});
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(window().del_book("Book"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[info]刪除: Add>{Book}~{a}\n 在第1行\n"
              "[info]刪除:   Add>{Book}~{a}\n 在第3行\n"
              "[info]刪除: Add>{Book}~{a}\n 在第1行\n"
              "[info]刪除: Add>{Book}~{z} 在第9行\n");
    // Each kept line's LF becomes CR LF; a final line with no end stays without one, as the next
    // test shows.
    EXPECT_EQ(bytes(),
              "# Add>{Book}~{comment}\r\n"
              "Add>{Book 2}~{b}\r\n"
              "Add>{Book}~{b}~{c}\r\n"
              "AddX>{Book}~{x}\r\n"
              "AutoOpen>[Book]~[7:14:5]\r\n"
              "Add>{\"Book\"}~{q}\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"Book 2"});
}

// A name missing from the catalogue returns false and leaves the file byte for byte. A listed name
// with no line in the file returns true and still rewrites it. Neither case prints anything.
TEST_F(CatalogueEditsTest, DeleteOfABookTheCatalogueLacksOrTheFileLacks) {
    const std::string lines = "# x\nAdd>{Book}~{a}\n";
    struct Case {
        const char* what;
        bool listed;                      // the catalogue holds Book
        std::optional<std::string> file;  // config.ini before
        bool result;
        std::optional<std::string> after;
    } cases[] = {
        {"not in the catalogue: the file is left alone", false, lines, false, lines},
        {"no line of it: rewritten as it was", true, "# x\nAdd>{Other}~{a}", true, "# x\r\nAdd>{Other}~{a}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case, so the first case really lacks Book.
        catalogue().clear();
        if (c.listed) catalogue().set("Book", {"a"});
        put(*c.file);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(window().del_book("Book"), c.result);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(bytes(), c.after);
        EXPECT_FALSE(catalogue().contains("Book"));
    }
}

// A missing config.ini throws, but only after Book has left the catalogue, and the file is not
// created.
TEST_F(CatalogueEditsTest, DeleteWithTheFileMissingFailsAfterTakingTheBookOut) {
    catalogue().set("Book", {"a"});
    EXPECT_ANY_THROW(window().del_book("Book"));
    EXPECT_TRUE(catalogue().empty());
    EXPECT_EQ(bytes(), std::nullopt);
}

}  // namespace
}  // namespace vantrel::testing
