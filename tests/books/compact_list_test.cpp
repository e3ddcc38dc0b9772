// The compact book list: its rows, its messages and which path each row opens.

#include <set>

#include "books_fixture.h"
#include "support/gui_harness.h"

namespace vantrel::testing {
namespace {

using Rows = std::vector<std::string>;

// Drives the open-book window through Tcl on its widgets: books() writes config.ini, open()
// creates the window, select() and press() act as the user, and started() reads back any process
// start the press caused.
class CompactListTest : public BooksTest {
protected:
    // config.ini holding the template and these book lines; the window reads it.
    void books(const std::vector<std::pair<std::string, std::string>>& list) {
        std::string text(globals::data);
        // Lines follow the template directly, each ending in CR LF.
        for (const auto& [name, path] : list) text += "Add>{" + name + "}~{" + path + "}\r\n";
        put(text);
    }
    // Opens one more window and returns it (the main window, of the same
    // title, was there before).
    std::string open() {
        return opened_window(tcl(), "OpenBook", [&] { app().open_book_window(); });
    }
    Rows rows(const std::string& w) {
        Rows out;
        // The whole listbox, index 0 to end, as plain strings.
        for (const tk::Obj& row : tcl()(w + ".listbox", "get", 0, "end").elements()) out.push_back(row.str());
        return out;
    }
    std::string text_of(const std::string& widget) { return tcl()(widget, "cget", "-text").str(); }
    std::string chosen(const std::string& w) { return text_of(w + ".selection_message"); }
    // Every selection is cleared first, and a negative row leaves none. Setting the selection by
    // command does not fire <<ListboxSelect>> in Tk, so the event is generated by hand.
    void select(const std::string& w, int row) {
        tcl()(w + ".listbox", "selection", "clear", 0, "end");
        if (row >= 0) tcl()(w + ".listbox", "selection", "set", row);
        tcl()("event", "generate", w + ".listbox", "<<ListboxSelect>>");
    }
    void press(const std::string& w) { tcl()(w + ".open_btn", "invoke"); }
    // The program path of the one start since the last look, or "".
    std::string started() {
        // Returns "" if no start is reported in time. Clearing the reports makes each call see
        // only newer starts. Several starts, or a start with other than one argument, give
        // "(unexpected start)".
        if (!reports().wait_for(1)) return "";
        auto runs = reports().runs();
        reports().clear();
        return runs.size() == 1 && runs[0].args.size() == 1 ? runs[0].args[0] : "(unexpected start)";
    }
};

// An empty catalogue shows one placeholder row in a fixed 480x320 window that cannot be resized,
// and sets no_book_in_list. Selecting the placeholder chooses nothing, and pressing open raises
// one error box and then hands focus back to the window.
TEST_F(CompactListTest, EmptyListShowsItsStateAndRefusesToOpen) {
    const std::string w = open();
    EXPECT_EQ(tcl()("winfo", "geometry", w).str().substr(0, 8), "480x320+");
    EXPECT_EQ(tcl()("wm", "resizable", w).str(), "0 0");
    EXPECT_EQ(rows(w), Rows{"無可用電子書"});
    EXPECT_EQ(chosen(w), "選擇框已關閉");
    EXPECT_EQ(text_of(w + ".count_message"), "電子書數量 0");
    EXPECT_EQ(text_of(w + ".open_btn"), "開啟電子書");
    EXPECT_TRUE(app().no_book_in_list);
    select(w, 0);
    EXPECT_EQ(chosen(w), "選擇框已關閉");
    EXPECT_FALSE(app().booK_name);

    // Focus is first moved to the main window, so the later focus check proves that the press
    // returned it.
    tcl()("focus", "-force", ".");
    BoxAnswerer answerer;
    press(w);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].title, "錯誤");
    EXPECT_EQ(answerer.boxes()[0].message, "無可用電子書。");
    EXPECT_EQ(focus(), w);
    EXPECT_TRUE(reports().runs().empty());
}

// A row shows the name verbatim, Tcl-special characters included, and duplicate names stay
// separate rows. The row index picks the path, so the two twin rows start different programs.
TEST_F(CompactListTest, EachRowShowsItsNameExactlyAndOpensThePathAtItsPosition) {
    const std::string spaced = probe_at("bin/my novel"), script = probe_at("bin/script");
    const std::string first = probe_at("bin/first"), second = probe_at("bin/second");
    books({{"My Novel", spaced}, {"[exec rm] $y", script}, {"twin", first}, {"twin", second}});
    const std::string w = open();
    EXPECT_EQ(rows(w), (Rows{"My Novel", "[exec rm] $y", "twin", "twin"}));
    EXPECT_EQ(chosen(w), "尚未選擇");
    EXPECT_EQ(text_of(w + ".count_message"), "電子書數量 4");
    EXPECT_FALSE(app().no_book_in_list);

    // Nothing selected: the button does nothing.
    BoxAnswerer answerer;
    // A start from this press would reach the first started() call, making it see two runs.
    press(w);
    struct Case {
        int row;
        std::string name, path;
    } cases[] = {{3, "twin", second}, {0, "My Novel", spaced}, {1, "[exec rm] $y", script}, {2, "twin", first}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        select(w, c.row);
        EXPECT_EQ(chosen(w), "目前已選擇: " + c.name);
        EXPECT_EQ(app().booK_name, c.name);
        press(w);
        EXPECT_EQ(started(), c.path);
    }
    EXPECT_TRUE(answerer.boxes().empty());
    // A selection gone elsewhere keeps the last choice.
    select(w, -1);
    EXPECT_EQ(chosen(w), "目前已選擇: twin");
}

// A path that cannot start puts the system's error text in the box. A row past the end of
// book_executable_list gets a separate message. Either way focus returns to the window and no
// start is reported.
TEST_F(CompactListTest, FailedStartsAreShownAndTheFocusComesBack) {
    const std::string ok = probe_at("bin/ok");
    books({{"ghost", (dir_ / "no such book").string()}, {"ok", ok}});
    const std::string w = open();
    struct Case {
        int row;
        bool lose_paths;  // the path list ends before the row
        std::string message;
    } cases[] = {
        {0, false, "無法開啟電子書 ghost \n 未知錯誤: [Errno 2] No such file or directory"},
        {1, true, "無法找到指定的電子書對應目錄。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        if (c.lose_paths) {
            // The path list is shrunk under shared_lock through in(held), so row 1 keeps its
            // listbox row but has no path.
            SharedLock::Held held(app().shared_lock);
            app().book_executable_list.in(held).resize(static_cast<size_t>(c.row));
        }
        select(w, c.row);
        tcl()("focus", "-force", ".");
        BoxAnswerer answerer;
        press(w);
        ASSERT_EQ(answerer.boxes().size(), 1u);
        EXPECT_EQ(answerer.boxes()[0].title, "錯誤");
        EXPECT_EQ(answerer.boxes()[0].message, c.message);
        EXPECT_EQ(focus(), w);
    }
    EXPECT_TRUE(reports().runs().empty());
}

}  // namespace
}  // namespace vantrel::testing
