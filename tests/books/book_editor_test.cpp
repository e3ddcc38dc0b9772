// The book list editor: its window, its rows, and which book its buttons add
// and delete.

#include <set>

#include "books_fixture.h"
#include "core/config_writers.h"
#include "support/gui_harness.h"

namespace vantrel::testing {
namespace {

using Rows = std::vector<std::string>;

const std::string kTemplate(globals::data);

class BookEditorTest : public BooksTest {
protected:
    // Opens one more editor and returns its window.
    std::string open() {
        return opened_window(tcl(), "新增電子書", [&] { app().edit_book(); });
    }
    static std::string listbox(const std::string& w) { return w + ".main_frame.listbox"; }
    static std::string field(const std::string& w, const char* name) { return w + ".edit_book_frame." + name; }

    Rows rows(const std::string& w) {
        Rows out;
        for (const tk::Obj& row : tcl()(listbox(w), "get", 0, "end").elements()) out.push_back(row.str());
        return out;
    }
    // Types into both fields and presses the add button; returns what it printed.
    // Typed text is Tcl's own, built from its characters as a key press is.
    std::string add(const std::string& w, const std::string& name, const std::string& path) {
        for (auto [widget, text] : {std::pair{"add_book_name", name}, {"add_book_executable_path", path}}) {
            tcl()(field(w, widget), "delete", "1.0", "end");
            tcl()(field(w, widget), "insert", "1.0", tcl()("string", "range", text, 0, "end"));
        }
        return press(field(w, "add_btn"));
    }
    // Selects the row (none for -1) and presses the delete button.
    std::string del(const std::string& w, int row) {
        tcl()(listbox(w), "selection", "clear", 0, "end");
        if (row >= 0) tcl()(listbox(w), "selection", "set", row);
        return press(field(w, "delete_btn"));
    }
    std::string press(const std::string& button) {
        ::testing::internal::CaptureStdout();
        tcl()(button, "invoke");
        return ::testing::internal::GetCapturedStdout();
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& [name, info] : window().books_dict) out.emplace_back(name);
        return out;
    }
    // config.ini holding the template and these book lines, then loaded.
    void books(const std::vector<std::pair<std::string, std::string>>& list) {
        std::string text = kTemplate;
        for (const auto& [name, path] : list) text += "Add>{" + name + "}~{" + path + "}\r\n";
        put(text);
        app().load_config();
    }
};

TEST_F(BookEditorTest, OpensWithItsLayoutAndThePlaceholderThatTheFirstAddReplaces) {
    const std::string w = open();
    EXPECT_EQ(tcl()("winfo", "geometry", w).str().substr(0, 8), "900x600+");
    EXPECT_EQ(tcl()(field(w, "info"), "cget", "-text").str(),
              "\n"
              "        電子書路徑不能出現特殊字符\n"
              "        (如 \"'\", '\"', \"\\\", \"*\", \"%\", \"~\")\n"
              "        如果路徑包含特殊字符可能\n"
              "        在啟動電子書時失敗\n"
              "        (可以在執行檔路徑的頭部加入\n"
              "        WebURL(網址)來打開網頁電子書)\n"
              "        ");
    // Both buttons whole, the delete button at the very bottom.
    auto y = [&](const char* b) { return tcl()("winfo", "y", field(w, b)).to_int(); };
    auto h = [&](const char* b) { return tcl()("winfo", "height", field(w, b)).to_int(); };
    auto req = [&](const char* b) { return tcl()("winfo", "reqheight", field(w, b)).to_int(); };
    EXPECT_EQ(h("add_btn"), req("add_btn"));
    EXPECT_EQ(h("delete_btn"), req("delete_btn"));
    EXPECT_LT(y("add_btn"), y("delete_btn"));
    EXPECT_EQ(rows(w), Rows{"無可用電子書"});

    EXPECT_EQ(add(w, "Novel", "D:\\Books\\novel.exe"), "[info]新增 Novel 到配置檔案\n");
    EXPECT_EQ(rows(w), Rows{"Novel>D:\\Books\\novel.exe"});
    EXPECT_EQ(names(), std::vector<std::string>{"Novel"});
    EXPECT_EQ(bytes(), kTemplate + "\r\nAdd>{Novel}~{D:\\Books\\novel.exe}");
    // The fields keep what was typed.
    EXPECT_EQ(tcl()(field(w, "add_book_name"), "get", "1.0", "end-1c").str(), "Novel");
}

TEST_F(BookEditorTest, RowsShowBlanksBackslashesAndScriptCharactersExactly) {
    books({{"A B", "C:\\x y\\a.exe"}, {"[exec rm] $y", "C:\\\\srv\\b c.exe"}});
    const std::string w = open();
    add(w, "My Novel", "D:\\My Books\\novel.exe");
    EXPECT_EQ(rows(w), (Rows{"A B>C:\\x y\\a.exe", "[exec rm] $y>C:\\\\srv\\b c.exe", "My Novel>D:\\My Books\\novel.exe"}));
}

TEST_F(BookEditorTest, AddWritesAndListsOnlyWhatTheBookLineCanCarry) {
    books({{"Old", "o"}});
    struct Case {
        std::string name, path;
        bool added, warned;
    } cases[] = {
        {"Novel", "", false, false},
        {"", "D:\\novel.exe", false, false},
        {"a>b", "D:\\novel.exe", false, true},
        {"a~b", "D:\\novel.exe", false, true},
        {"Novel", "C:\\PROGRA~1\\novel.exe", false, true},
        {"two\nlines", "D:\\novel.exe", false, true},
        {"Novel", "/books/{vol}/run.sh", false, true},
        {" ", "D:\\blank.exe", true, false},  // a blank is not empty
    };
    const std::string w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.path);
        const std::optional<std::string> file = bytes();
        const Rows listed = rows(w);
        BoxAnswerer answerer;
        std::string printed = add(w, c.name, c.path);
        EXPECT_EQ(answerer.boxes().size(), c.warned ? 1u : 0u);
        if (c.added) {
            EXPECT_EQ(printed, "[info]新增 " + c.name + " 到配置檔案\n");
            Rows more = listed;
            more.push_back(c.name + ">" + c.path);
            EXPECT_EQ(rows(w), more);
            EXPECT_EQ(bytes(), *file + "\r\nAdd>{" + c.name + "}~{" + c.path + "}");
        } else {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(rows(w), listed);
            EXPECT_EQ(bytes(), file);
        }
    }
}

TEST_F(BookEditorTest, NamesPastTheBasicPlaneAreWrittenAsUtf8AndReadBack) {
    const std::string name = "書名 \xF0\x9F\x93\x9A", path = "/books/\xF0\xA0\xAE\xB7/run.sh";  // U+1F4DA, U+20BB7
    const std::string w = open();
    EXPECT_EQ(add(w, name, path), "[info]新增 " + name + " 到配置檔案\n");
    EXPECT_EQ(rows(w), Rows{name + ">" + path});
    EXPECT_EQ(bytes(), kTemplate + "\r\nAdd>{" + name + "}~{" + path + "}");
    app().load_config();
    EXPECT_EQ(names(), std::vector<std::string>{name});
    EXPECT_EQ(rows(open()), Rows{name + ">" + path});
    // The row is deleted by the name it shows.
    del(w, 0);
    EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(BookEditorTest, DeleteTakesOnlyTheSelectedBookDownToAnEmptyList) {
    books({{"Book", "b1"}, {"Book 2", "b2"}, {"Book", "b3"}});
    const std::string w = open();
    ASSERT_EQ(rows(w), (Rows{"Book>b3", "Book 2>b2"}));
    EXPECT_EQ(del(w, 0), "[info]刪除: Add>{Book}~{b1}\n 在第18行\n[info]刪除: Add>{Book}~{b3}\n 在第20行\n");
    EXPECT_EQ(rows(w), Rows{"Book 2>b2"});
    EXPECT_EQ(names(), std::vector<std::string>{"Book 2"});
    EXPECT_EQ(bytes(), kTemplate + "Add>{Book 2}~{b2}\r\n");
    del(w, 0);
    EXPECT_EQ(rows(w), Rows{});
    EXPECT_EQ(bytes(), kTemplate);
}

TEST_F(BookEditorTest, EachListedBookIsDeletedByItsOwnNameWhateverItsBytes) {
    // Text Tcl holds as it is, texts it converts, and a Hangul name: its
    // bytes start with ED, as a surrogate's do in Tcl's form.
    const std::vector<std::string> listed = {"plain [x] $y", "書名 \xF0\x9F\x93\x9A", "\xED\x95\x9C\xEA\xB8\x80",
                                             "\xF0\xA0\xAE\xB7野家 vol"};
    std::vector<std::pair<std::string, std::string>> list;
    for (size_t i = 0; i < listed.size(); ++i) list.emplace_back(listed[i], "p" + std::to_string(i));
    books(list);
    ASSERT_EQ(names(), listed);
    const std::string w = open();
    // From the last row up, so each row keeps its place.
    std::vector<std::string> left = listed;
    for (int row = static_cast<int>(listed.size()) - 1; row >= 0; --row) {
        SCOPED_TRACE(::testing::PrintToString(left.back()));
        EXPECT_NE(del(w, row), "[err]取得book資訊失敗\n");
        left.pop_back();
        EXPECT_EQ(names(), left);
        EXPECT_EQ(rows(w).size(), left.size());
    }
}

TEST_F(BookEditorTest, DeleteOfARowThatStandsForNoBookOnlySaysSo) {
    const std::string empty = open();  // shows the placeholder
    const std::string other = open();
    add(other, "Novel", "D:\\novel.exe");  // the catalogue now has a book at row 0
    const std::string file = *bytes();
    for (int row : {-1, 0}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(del(empty, row), "[err]取得book資訊失敗\n");
        EXPECT_EQ(rows(empty), Rows{"無可用電子書"});
        EXPECT_EQ(names(), std::vector<std::string>{"Novel"});
        EXPECT_EQ(bytes(), file);
    }
}

TEST_F(BookEditorTest, TwoEditorsEachShowTheirOwnChangesAndDeleteByTheRowsName) {
    books({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    const std::string first = open(), second = open();
    del(first, 0);
    EXPECT_EQ(rows(first), (Rows{"b>2", "c>3"}));
    EXPECT_EQ(rows(second), (Rows{"a>1", "b>2", "c>3"}));
    // Its row of a is stale now: nothing to delete.
    EXPECT_EQ(del(second, 0), "[err]取得book資訊失敗\n");
    // Row 1 is still b here, though b is first in the catalogue now.
    del(second, 1);
    EXPECT_EQ(rows(second), (Rows{"a>1", "c>3"}));
    EXPECT_EQ(names(), std::vector<std::string>{"c"});
    EXPECT_EQ(bytes(), kTemplate + "Add>{c}~{3}\r\n");
    add(first, "d", "4");
    EXPECT_EQ(rows(first), (Rows{"b>2", "c>3", "d>4"}));
    EXPECT_EQ(rows(second), (Rows{"a>1", "c>3"}));
}

TEST_F(BookEditorTest, ARowStandsForTheNameTheCatalogueHolds) {
    books({{"a", "1"}, {"b", "2"}});
    const std::string w = open();
    // The catalogue keeps one a, in its place, with the later path: so does the list.
    add(w, "a", "9");
    EXPECT_EQ(rows(w), (Rows{"a>9", "b>2"}));
    // Braces would not survive the next read: refused, and nothing changes.
    {
        BoxAnswerer answerer;
        add(w, "{x}", "5");
        EXPECT_EQ(answerer.boxes().size(), 1u);
    }
    EXPECT_EQ(rows(w), (Rows{"a>9", "b>2"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(bytes(), kTemplate + "Add>{a}~{1}\r\nAdd>{b}~{2}\r\n\r\nAdd>{a}~{9}");
}

TEST_F(BookEditorTest, ClosingAnEditorLeavesNothingOfItBehind) {
    books({{"a", "1"}, {"b", "2"}});
    const std::string first = open(), second = open();
    auto variable = [&](const std::string& w) { return tcl()(listbox(w), "cget", "-listvariable").str(); };
    auto exists = [&](const std::string& var) { return tcl()("info", "exists", var).to_bool(); };
    const std::string first_rows = variable(first), second_rows = variable(second);
    ASSERT_NE(first_rows, "");
    ASSERT_NE(first_rows, second_rows);
    tcl()("destroy", first);
    EXPECT_FALSE(exists(first_rows));
    // The other editor keeps its rows.
    EXPECT_TRUE(exists(second_rows));
    EXPECT_EQ(rows(second), (Rows{"a>1", "b>2"}));
    tcl()("destroy", second);
    EXPECT_FALSE(exists(second_rows));
}

}  // namespace
}  // namespace vantrel::testing
