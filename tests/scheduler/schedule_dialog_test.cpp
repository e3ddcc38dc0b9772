// The schedule dialog: its widgets, the entries' placeholder rules, every
// box of an add, the line it appends and the restart that follows.

#include <gtest/gtest.h>

#include "scheduler_fixture.h"

namespace vantrel {
namespace {

using testing::BoxRecord;
using testing::occurrences;
using namespace std::chrono_literals;

constexpr const char* kBooks = "Add>{S本}~{/nonexistent/s}\r\nAdd>{a]b}~{/nonexistent/ab}\r\n";
constexpr const char* kPlaceholderA = "請輸入格式A...";
constexpr const char* kPlaceholderB = "請輸入格式B...";
constexpr const char* kRestarted = "排程已重新啟動!";

struct Dialog {
    std::string w;
    std::string listbox() const { return w + ".frame.listbox"; }
    std::string entry(int n) const { return w + ".info_frame.entry" + std::to_string(n); }
    std::string info(const char* name) const { return w + ".info_frame." + name; }
};

class ScheduleDialog : public testing::SchedulerApp {
protected:
    // Finds the new dialog by comparing the children of "." before and after automatic_window().
    // The "update" lets Tk create the window first. If no new child appears, the failure is
    // recorded and an empty path is returned.
    Dialog open() {
        auto windows = [&] {
            std::vector<std::string> out;
            for (const tk::Obj& c : tcl()("winfo", "children", ".").elements()) out.push_back(c.str());
            return out;
        };
        auto before = windows();
        app().automatic_window();
        tcl()("update");
        for (const std::string& w : windows())
            if (std::find(before.begin(), before.end(), w) == before.end()) return {w};
        ADD_FAILURE() << "no dialog window";
        return {};
    }
    std::string cget(const std::string& widget, const char* option) {
        return tcl()(widget, "cget", option).str();
    }
    std::string text(const Dialog& d, int entry) { return tcl()(d.entry(entry), "get").str(); }
    std::string colour(const Dialog& d, int entry) { return cget(d.entry(entry), "-foreground"); }
    // "update" after generating the event lets its bindings run before the test looks at the
    // widgets.
    void event(const std::string& widget, const char* name) {
        tcl()("event", "generate", widget, name);
        tcl()("update");
    }
    // Setting a Tk listbox selection from code does not fire <<ListboxSelect>>, so the event is
    // generated by hand to reach the dialog's selection handler.
    void choose(const Dialog& d, int row) {
        tcl()(d.listbox(), "selection", "clear", 0, "end");
        tcl()(d.listbox(), "selection", "set", row);
        event(d.listbox(), "<<ListboxSelect>>");
    }
    // Focuses the entry the way a click does, then types into it.
    void type(const Dialog& d, int entry, const std::string& text) {
        event(d.entry(entry), "<FocusIn>");
        tcl()(d.entry(entry), "delete", 0, "end");
        tcl()(d.entry(entry), "insert", 0, text);
    }
    // Returns "title / message" for each box this add raised, found by counting boxes before and
    // after. It also records the clock's thread count, which finish_restart() compares against.
    std::vector<std::string> add(const Dialog& d) {
        size_t before = boxes().size();
        threads_before_add_ = clock_->threads();
        tcl()(d.info("add_auto_btn"), "invoke");
        std::vector<std::string> shown;
        for (size_t i = before; i < boxes().size(); ++i) shown.push_back(boxes()[i].title + " / " + boxes()[i].message);
        return shown;
    }
    // Lets the restart that the last add asked for run to its box.
    void finish_restart() {
        // The count to wait for is one more restart box than has been shown so far.
        const size_t done = boxes_saying(kRestarted) + 1;
        // The restart adds one scheduler thread to those counted before the add.
        ASSERT_TRUE(settle(threads_before_add_ + 1));  // the restart's worker has come
        ASSERT_TRUE(drive_until([&] { return boxes_saying(kRestarted) == done; }));
        // Once the restart box is shown, exactly one scheduler thread should remain, asleep on the
        // clock.
        ASSERT_TRUE(settle(1));  // one scheduler thread, watching
    }

    size_t threads_before_add_ = 0;
};

TEST_F(ScheduleDialog, BuildsItsWidgetsWithThePlaceholdersAndTheBooks) {
    load(kBooks);
    app().now_book = "stale";
    Dialog d = open();
    EXPECT_EQ(tcl()("wm", "title", d.w).str(), "排程");
    EXPECT_EQ(tcl()("wm", "resizable", d.w).str(), "0 0");
    EXPECT_EQ(tcl()("winfo", "width", d.w).str() + "x" + tcl()("winfo", "height", d.w).str(), "700x600");
    EXPECT_EQ(app().now_book, std::nullopt);
    EXPECT_FALSE(app().no_book_in_list);
    // The result is a Tcl list, so the "]" in a]b appears escaped.
    EXPECT_EQ(tcl()(d.listbox(), "get", 0, "end").str(), "S本 a\\]b");
    EXPECT_EQ(cget(d.listbox(), "-height") + " " + cget(d.listbox(), "-width"), "27 45");
    EXPECT_EQ(cget(d.w + ".frame.list_name", "-text"), "可用電子書列表:");
    EXPECT_EQ(cget(d.info("info_name"), "-text"), "尚未選擇");
    EXPECT_EQ(cget(d.info("info_full"), "-text"),
              "定時開啟格式A: 星期:十:分\n# 星期用數字1~7代替\n# 格式A開啟時間不受到年月日控制\n"
              "定時開啟格式B: 年:月:日:十:分\n===========================\n例: 2024/4/27下午2點5分開啟S本\n"
              "在可用電子書選擇S本並回到輸入框\n如果使用格式A瑱入'7:14:5'\n或是格式B瑱入'2024:4:27:14:5'\n"
              "# 不含撇號，不能同時使用兩種格式!");
    EXPECT_EQ(text(d, 1) + " " + colour(d, 1), std::string(kPlaceholderA) + " gray");
    EXPECT_EQ(text(d, 2) + " " + colour(d, 2), std::string(kPlaceholderB) + " gray");
    const std::string button = d.info("add_auto_btn");
    EXPECT_EQ(cget(button, "-text") + " " + cget(button, "-background") + " " + cget(button, "-relief") + " " +
                  cget(button, "-borderwidth"),
              "添加至排程 #85e2ff groove 2");

    // Closing it leaves none of its variables behind, and no error.
    std::vector<std::string> vars{cget(d.entry(1), "-textvariable"), cget(d.entry(2), "-textvariable"),
                                  cget(d.listbox(), "-listvariable")};
    tcl()("destroy", d.w);
    tcl()("update");
    for (const std::string& v : vars) EXPECT_EQ(tcl()("info", "exists", v).str(), "0") << v;
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ScheduleDialog, AnEmptyBookListOffersNoBook) {
    // A file holding only a comment line has no books. The listbox then shows one non-book row,
    // choosing it sets no book, and the add stops with an error box while leaving the file
    // unchanged.
    load("# nothing\r\n");
    Dialog d = open();
    EXPECT_TRUE(app().no_book_in_list);
    EXPECT_EQ(tcl()(d.listbox(), "get", 0, "end").str(), "無可用電子書");
    choose(d, 0);
    EXPECT_EQ(app().now_book, std::nullopt);
    EXPECT_EQ(cget(d.info("info_name"), "-text"), "尚未選擇");
    type(d, 1, "7:14:5");
    EXPECT_EQ(add(d), std::vector<std::string>{"錯誤 / 尚未選擇電子書。"});
    EXPECT_EQ(bytes(), "# nothing\r\n");
}

// Each accepted case appends "\r\n" plus its line and then waits out the restart. Rejected cases
// leave the file as it was, and some of them raise no box at all ("a:b:c", and 2024:2:30, which is
// not a real date). Out-of-range values such as 9:25:61 are accepted.
TEST_F(ScheduleDialog, AddsWhatTheConvertersAcceptAndRestartsTheScheduler) {
    load(kBooks);
    std::string expected_file = *bytes();
    Dialog d = open();
    choose(d, 0);
    EXPECT_EQ(app().now_book, "S本");
    EXPECT_EQ(cget(d.info("info_name"), "-text"), "目前已選擇:\n S本");
    struct Case {
        int entry;
        std::string text;
        std::string line;  // appended to config.ini, or empty
        std::vector<std::string> boxes;
    } cases[] = {
        {1, "7:14:5", "AutoOpen>[S本]~[FORMAT-A=Week:7Hour:14Min:5]",
         {"資訊 / 電子書 S本 將會在時間 每個星期7的 14點 5分 自動開啟!"}},
        {2, "2024:4:27:14:5", "AutoOpen>[S本]~[FORMAT-B=2024-04-27 14:05]",
         {"資訊 / 電子書 S本 將會在時間 2024年 4月:27日:14點:5分 自動開啟!"}},
        {1, "07:14:05", "AutoOpen>[S本]~[FORMAT-A=Week:7Hour:14Min:5]",
         {"資訊 / 電子書 S本 將會在時間 每個星期7的 14點 5分 自動開啟!"}},
        {1, " 7 : 14 : 5 ", "AutoOpen>[S本]~[FORMAT-A=Week:7Hour:14Min:5]",
         {"資訊 / 電子書 S本 將會在時間 每個星期7的 14點 5分 自動開啟!"}},
        {1, "9:25:61", "AutoOpen>[S本]~[FORMAT-A=Week:9Hour:25Min:61]",
         {"資訊 / 電子書 S本 將會在時間 每個星期9的 25點 61分 自動開啟!"}},
        {1, "a:b:c", "", {}},
        {2, "2024:2:30:10:0", "", {}},
        {1, "7:14", "", {"錯誤 / 解析格式失敗。"}},
        {1, "7\uFF1A14\uFF1A5", "", {"錯誤 / 解析格式失敗。"}},
        {2, "2024:4:27:14", "", {"錯誤 / 解析格式失敗。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        type(d, c.entry, c.text);
        // 3 - entry picks the other entry: 1 gives 2, and 2 gives 1.
        EXPECT_EQ(text(d, 3 - c.entry), "");  // focusing one entry empties the other
        EXPECT_EQ(add(d), c.boxes);
        EXPECT_EQ(text(d, c.entry), c.text);  // entries keep their text
        if (!c.line.empty()) {
            expected_file += "\r\n" + c.line;
            // The console shows the value from "FORMAT-" up to, but not including, the final "]".
            // For example, "AutoOpen>[S本]~[FORMAT-A=Week:7Hour:14Min:5]" gives
            // "FORMAT-A=Week:7Hour:14Min:5".
            const size_t value = c.line.find("FORMAT-");
            EXPECT_NE(console().find("Time : " + c.line.substr(value, c.line.size() - 1 - value) + "\n"),
                      std::string::npos);
            ASSERT_NO_FATAL_FAILURE(finish_restart());
        }
        EXPECT_EQ(bytes(), expected_file);
    }
    // The last restart's thread holds every added line.
    EXPECT_EQ(app().auto_open_list.copy().size(), 5u);
}

// Both entries start with placeholders, and the first add counts both as typed text. That add
// leaves both entries empty but still gray, so the second add finds no value at all. Neither add
// writes anything.
TEST_F(ScheduleDialog, BothPlaceholdersCountAsTextThenBothEmptyEntriesGiveNoValue) {
    load(kBooks);
    Dialog d = open();
    choose(d, 0);
    EXPECT_EQ(add(d), std::vector<std::string>{"錯誤 / 無法同時使用兩種格式!"});
    EXPECT_EQ(text(d, 1) + "|" + text(d, 2), "|");
    EXPECT_EQ(colour(d, 1) + " " + colour(d, 2), "gray gray");
    EXPECT_EQ(add(d), std::vector<std::string>{"錯誤 / 轉換時間格式失敗。"});
    EXPECT_EQ(bytes(), kBooks);
}

TEST_F(ScheduleDialog, APlaceholderComesBackOnlyWhenAnEmptyEntryLosesTheFocus) {
    load(kBooks);
    Dialog d = open();
    event(d.entry(1), "<FocusIn>");
    // Focusing A empties both entries and turns both black, even though B itself never got the
    // focus.
    EXPECT_EQ(text(d, 1) + "|" + colour(d, 1) + "|" + text(d, 2) + "|" + colour(d, 2), "|black||black");
    event(d.entry(1), "<FocusOut>");
    EXPECT_EQ(text(d, 1) + "|" + colour(d, 1), std::string(kPlaceholderA) + "|gray");
    type(d, 1, "x");
    event(d.entry(1), "<FocusOut>");
    EXPECT_EQ(text(d, 1), "x");
    // Entry B focused and left empty, then a book chosen: B has its
    // placeholder again, A was emptied, and B's placeholder is converted.
    event(d.entry(2), "<FocusIn>");
    event(d.entry(2), "<FocusOut>");
    EXPECT_EQ(text(d, 1) + "|" + text(d, 2) + "|" + colour(d, 2), std::string("|") + kPlaceholderB + "|gray");
    choose(d, 0);
    // B's placeholder text is converted as if typed, has the wrong number of parts, and ends the
    // add with the parse-error box.
    EXPECT_EQ(add(d), std::vector<std::string>{"錯誤 / 解析格式失敗。"});
    EXPECT_EQ(bytes(), kBooks);
}

TEST_F(ScheduleDialog, TwoDialogsShareTheChosenBook) {
    load(kBooks);
    Dialog first = open();
    choose(first, 0);
    Dialog second = open();
    // Opening a second dialog resets the chosen book, which both dialogs share. The first dialog's
    // add therefore fails even though a row is still selected in it.
    EXPECT_EQ(app().now_book, std::nullopt);
    type(first, 1, "7:14:5");
    EXPECT_EQ(add(first), std::vector<std::string>{"錯誤 / 尚未選擇電子書。"});
    choose(second, 1);
    // The book chosen in the second dialog is the one the first dialog's add uses.
    EXPECT_EQ(add(first), std::vector<std::string>{"資訊 / 電子書 a]b 將會在時間 每個星期7的 14點 5分 自動開啟!"});
    EXPECT_EQ(bytes(), std::string(kBooks) + "\r\nAutoOpen>[a]b]~[FORMAT-A=Week:7Hour:14Min:5]");
    ASSERT_NO_FATAL_FAILURE(finish_restart());
}

TEST_F(ScheduleDialog, AClearedSelectionWarnsAndAnUnwritableFileShowsNothing) {
    load(kBooks);
    Dialog d = open();
    choose(d, 0);
    tcl()(d.listbox(), "selection", "clear", 0, "end");
    event(d.listbox(), "<<ListboxSelect>>");
    // The expected console text ends in a space. An empty selection only warns and leaves the
    // earlier book chosen.
    EXPECT_NE(console().find("警告: 無法從listbox取得現在選取的項目。 "), std::string::npos);
    EXPECT_EQ(app().now_book, "S本");

    std::filesystem::remove(globals::config);
    type(d, 1, "7:14:5");
    ::testing::internal::CaptureStderr();
    // With config.ini removed, the add raises no box, reports only on stderr, and does not create
    // the file again.
    EXPECT_TRUE(add(d).empty());
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(bytes(), std::nullopt);
}

}  // namespace
}  // namespace vantrel
