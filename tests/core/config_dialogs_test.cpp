// The writers and reloads that show boxes and give a window the focus back.

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "config_fixture.h"
#include "platform/files.h"
#include "core/config_writers.h"
#include "core/tessary.h"
#include "support/gui_harness.h"

namespace vantrel {
namespace {

using testing::BoxAnswerer;
namespace fs = std::filesystem;
using testing::ConfigFolder;

// The template text; a cleaned file, and the head of a file made by an add, must be exactly these
// bytes.
const std::string kData(globals::data);

// Title, text and icon of a box.
using Box = std::tuple<std::string, std::string, std::string>;
Box info(std::string text) { return {"資訊", std::move(text), "information"}; }
Box warning(std::string text) { return {"警告", std::move(text), "warning"}; }
Box error(std::string text) { return {"錯誤", std::move(text), "error"}; }

// Boxes come out in the order they were shown, so comparisons check order too.
std::vector<Box> shown(const BoxAnswerer& answerer) {
    std::vector<Box> out;
    for (const auto& box : answerer.boxes()) out.emplace_back(box.title, box.message, box.icon);
    return out;
}

class ConfigDialogs : public ConfigFolder {
protected:
    void SetUp() override {
        ConfigFolder::SetUp();
        // Built at Stage::state for each test so that load_config and the writers run against the
        // folder ConfigFolder prepares.
        app_ = std::make_unique<Tessary>(std::vector<std::string>{"vantrel"}, Tessary::Stage::state);
        tcl()("toplevel", ".dialog");
        tcl()("text", ".dialog.name");
        tcl()("text", ".dialog.path");
        tcl()("entry", ".dialog.other");
        tcl()("pack", ".dialog.name", ".dialog.path", ".dialog.other");
        tcl()("update");
        // The entry takes the focus first; tests that show a box then expect the focus on
        // ".dialog" instead, and quiet ones expect it left on the entry.
        tcl()("focus", "-force", ".dialog.other");
        tcl()("update");
    }
    void TearDown() override {
        app_.reset();
        ConfigFolder::TearDown();
    }
    tk::Interp& tcl() { return *app_->interp; }
    Tessary& app() { return *app_; }
    // The window that has, or last had, the focus within the dialog: other test
    // programs on the same display may hold the display's focus meanwhile.
    std::string focus() {
        tcl()("update");
        return tcl()("focus", "-lastfor", ".dialog").str();
    }
    // "1.0" is the start of a text widget, so this only suits the two text widgets, not the entry.
    void type(const std::string& widget, const std::string& text) { tcl()(widget, "insert", "1.0", text); }

    std::unique_ptr<Tessary> app_;
};

// Cleaning rewrites the file but does not reload: the list and the catalogue still hold "a" from
// the earlier load.
TEST_F(ConfigDialogs, CleanReplacesTheFileWithTheTemplateAndKeepsWhatIsLoaded) {
    put("Add>{a}~{/a}\r\n");
    app().load_config();
    BoxAnswerer boxes;
    app().clean_config(".dialog");
    EXPECT_EQ(bytes(), kData);
    EXPECT_EQ(shown(boxes), std::vector<Box>{info("清理設定檔成功!")});
    EXPECT_EQ(focus(), ".dialog");
    EXPECT_EQ(app().book_name_list.copy(), std::vector<std::string>{"a"});
    EXPECT_TRUE(app().OpenBook->books_dict.contains("a"));
}

// Without a file, nothing is written: bytes() stays nullopt and the error box names the missing
// path.
TEST_F(ConfigDialogs, CleanWithoutAFileReportsAndWritesNothing) {
    BoxAnswerer boxes;
    app().clean_config(".dialog");
    EXPECT_EQ(bytes(), std::nullopt);
    EXPECT_EQ(shown(boxes),
              std::vector<Box>{error("清理設定檔失敗! No such file or directory: '" + globals::config + "'")});
    EXPECT_EQ(focus(), ".dialog");
}

// Both refreshes reload the lists. Only the one with the alert shows a box and moves the focus to
// ".dialog".
TEST_F(ConfigDialogs, RefreshShowsItsBoxOnlyWithTheAlert) {
    put("Add>{a}~{/a}\r\n");
    {
        BoxAnswerer boxes;
        app().refresh_config(".dialog", false);
        EXPECT_TRUE(shown(boxes).empty());
        EXPECT_EQ(focus(), ".dialog.other");
        EXPECT_EQ(app().book_name_list.copy(), std::vector<std::string>{"a"});
    }
    put("Add>{b}~{/b}\r\n");
    BoxAnswerer boxes;
    app().refresh_config(".dialog");
    EXPECT_EQ(shown(boxes), std::vector<Box>{info("配置檔案刷新成功!")});
    EXPECT_EQ(focus(), ".dialog");
    EXPECT_EQ(app().book_name_list.copy(), std::vector<std::string>{"b"});
}

TEST_F(ConfigDialogs, AddFromTextFieldsWritesReloadsAndShowsTwoBoxes) {
    type(".dialog.name", "三體 [卷一] \"新\"");
    type(".dialog.path", "/opt/books/run 'x'");
    BoxAnswerer boxes;
    ::testing::internal::CaptureStdout();
    app().add_book_to_config(".dialog", ".dialog.name", ".dialog.path");
    std::string out = ::testing::internal::GetCapturedStdout();
    // The file was missing: the template, an empty line, the book line.
    EXPECT_EQ(bytes(), kData + "\r\nAdd>{三體 [卷一] \"新\"}~{/opt/books/run 'x'}");
    EXPECT_EQ(out, "[info]新增 三體 [卷一] \"新\" 到配置檔案\n[info]加載配置檔案\n");
    EXPECT_EQ(shown(boxes),
              (std::vector<Box>{info("電子書名稱 三體 [卷一] \"新\" 已新增到設定檔!"), info("配置檔案刷新成功!")}));
    EXPECT_EQ(focus(), ".dialog");
    // Read back as typed.
    EXPECT_EQ(app().book_name_list.copy(), std::vector<std::string>{"三體 [卷一] \"新\""});
    EXPECT_EQ(app().book_executable_list.copy(), std::vector<std::string>{"/opt/books/run 'x'"});
}

// With both trailing flags true, no box is shown and the file is not reloaded, so the lists stay
// empty. Adding the same book twice writes two identical lines.
TEST_F(ConfigDialogs, AddByNameQuietlyDoesNotReload) {
    put("# x\r\n");
    BoxAnswerer boxes;
    ::testing::internal::CaptureStdout();
    app().add_book_to_config(".dialog", "a", "/a", true, true);
    app().add_book_to_config(".dialog", "a", "/a", true, true);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(bytes(), "# x\r\n\r\nAdd>{a}~{/a}\r\nAdd>{a}~{/a}");
    EXPECT_EQ(out, "[info]新增 a 到配置檔案\n[info]新增 a 到配置檔案\n");
    EXPECT_TRUE(shown(boxes).empty());
    EXPECT_TRUE(app().book_name_list.copy().empty());
}

// Each refusal must show its warning box whether or not no_message is set, leave the focus on
// ".dialog" and leave the file untouched. The cases refuse ">", "~", line breaks, braces, double
// quotes and bytes that are not UTF-8.
TEST_F(ConfigDialogs, AddRefusesEmptyTextAndTextThatBreaksTheLine) {
    struct Case {
        std::string name, path;
        Box box;
    } cases[] = {
        {"", "/a", warning("電子書名稱和路徑不能留空!")},
        {"a", "", warning("電子書名稱和路徑不能留空!")},
        {"a>b", "/a", warning(std::string(kBookLineRefusedText))},
        {"a", "/home/me/~/a", warning(std::string(kBookLineRefusedText))},
        {"a\nb", "/a", warning(std::string(kBookLineRefusedText))},
        {"a", "/a\r", warning(std::string(kBookLineRefusedText))},
        {"三體 {卷一}", "/a", warning(std::string(kBookLineRefusedText))},
        {"a", "/opt/books/run \"x\"", warning(std::string(kBookLineRefusedText))},
        {"\xFF\xFE", "/a", warning(std::string(kBookLineRefusedText))},
        {"a", "/books/\xFF/run", warning(std::string(kBookLineRefusedText))},
    };
    put("# x\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.name + " | " + c.path));
        for (bool no_message : {false, true}) {
            tcl()("focus", "-force", ".dialog.other");
            BoxAnswerer boxes;
            app().add_book_to_config(".dialog", c.name, c.path, true, no_message);
            EXPECT_EQ(shown(boxes), std::vector<Box>{c.box});
            EXPECT_EQ(focus(), ".dialog");
            EXPECT_EQ(bytes(), "# x\r\n");
        }
    }
    // An empty name is refused before a missing file would be made.
    fs::remove(globals::config);
    BoxAnswerer boxes;
    app().add_book_to_config(".dialog", "", "/a", true, true);
    EXPECT_EQ(bytes(), std::nullopt);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// The rows of a disk search go in together: one rewrite, the refused rows
// with their boxes, the others in order with their console lines.
TEST_F(ConfigDialogs, AddingManyBooksRewritesTheFileOnce) {
    put("# x\r\n");
    int writes = 0;
    // The seam counts every write call made while the batch is added; a single call shows the
    // whole file went out in one write.
    atomic_file_seam::set_write([&](int fd, const void* buf, size_t count) {
        ++writes;
        return ::write(fd, buf, count);
    });
    BoxAnswerer boxes;
    ::testing::internal::CaptureStdout();
    // Rows are taken in order. "b>c" and "\xFF" get the refusal box and "" gets the empty-field
    // box, in that order, while "a" and "d" are written with their console lines.
    app().add_books_to_config(".dialog", {{"a", "/a"}, {"b>c", "/b"}, {"", "/e"}, {"\xFF", "/f"}, {"d", "/d"}});
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Cleared so later tests write through the normal call again.
    atomic_file_seam::set_write({});
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(bytes(), "# x\r\n\r\nAdd>{a}~{/a}\r\nAdd>{d}~{/d}");
    EXPECT_EQ(out, "[info]新增 a 到配置檔案\n[info]新增 d 到配置檔案\n");
    EXPECT_EQ(shown(boxes), (std::vector<Box>{warning(std::string(kBookLineRefusedText)),
                                              warning("電子書名稱和路徑不能留空!"),
                                              warning(std::string(kBookLineRefusedText))}));
    EXPECT_EQ(focus(), ".dialog");
    // Adding many books does not reload, so the lists stay empty though the file now holds two
    // books.
    EXPECT_TRUE(app().book_name_list.copy().empty());
}

}  // namespace
}  // namespace vantrel
