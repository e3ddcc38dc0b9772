// The open-book window: its states, its labels and which book its button starts.

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "books_fixture.h"
#include "support/fake_ticker.h"
#include "support/gui_harness.h"
#include "x11_probe.h"

namespace vantrel::testing {
namespace {

using Rows = std::vector<std::string>;
using namespace std::chrono_literals;

// Each test writes book lines that point at the probe binary, opens the window, drives its listbox
// and button through Tcl, and reads back labels, printed lines and what the probe reports it was
// started with.
class OpenBookTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        // probe_ is set once per test, so books(), exec_line() and started() all build and compare
        // against the same command path.
        probe_ = probe_at("bin/probe");
    }
    // config.ini holding one book line per (name, argument of the probe).
    void books(const std::vector<std::pair<std::string, std::string>>& list) {
        std::string text(globals::data);
        // Each book line is the template plus "Add>{name}~{probe arg}" and CRLF; for example {"a",
        // "1"} appends Add>{a}~{<probe> 1}\r\n. Names go in as written, braces and Tcl specials
        // included.
        for (const auto& [name, arg] : list) text += "Add>{" + name + "}~{" + probe_ + " " + arg + "}\r\n";
        put(text);
    }
    void open() {
        window().open_book_main_window();
        // "update" lets the window map and redraw before the test reads any widget state.
        tcl()("update");
    }
    Rows rows() {
        Rows out;
        // Reads every row with "get 0 end", so a placeholder row counts as a row just like a book
        // name.
        for (const tk::Obj& row : tcl()(window().listbox, "get", 0, "end").elements()) out.push_back(row.str());
        return out;
    }
    std::string text_of(const std::string& widget) { return tcl()(widget, "cget", "-text").str(); }
    std::string chosen() { return text_of(window().now_selected_message); }
    std::string count() { return text_of(window().length_of_books_info); }
    void select(int row) {
        // Clearing first keeps at most one row selected; row -1 leaves none, so the test can fire
        // the event with an empty selection.
        tcl()(window().listbox, "selection", "clear", 0, "end");
        if (row >= 0) tcl()(window().listbox, "selection", "set", row);
        // The event is generated by hand so the window's handler runs as it would after a click.
        tcl()("event", "generate", window().listbox, "<<ListboxSelect>>");
    }
    // Presses the open button; returns what it printed.
    std::string press() {
        ::testing::internal::CaptureStdout();
        tcl()(window().btn, "invoke");
        // The returned text is exactly what the button printed, "" when it refused or did nothing.
        return ::testing::internal::GetCapturedStdout();
    }
    // Built like the command in books(), so a mismatch names which book's argument was started.
    std::string exec_line(const std::string& arg) { return "[OpenBook]Exec info : " + probe_ + " " + arg + "\n"; }
    // The argument the only started probe got.
    std::string started() {
        // Waits up to eventually's 60 s default for a first report.
        if (!reports().wait_for(1)) return "(nothing started)";
        auto runs = reports().runs();
        // Exactly one run whose argv holds the probe and one argument yields that argument; more
        // starts or another argv shape yields "(unexpected start)".
        return runs.size() == 1 && runs[0].args.size() == 2 ? runs[0].args[1] : "(unexpected start)";
    }
    bool shown() { return tcl()("winfo", "ismapped", window().window).str() == "1"; }
    // The width of the icon the window gives the desktop (_NET_WM_ICON on its
    // wrapper, the X parent of its own window), 0 without one.
    long icon_width() {
        const std::vector<long> icon = e2e::wrapper_property(
            std::getenv("DISPLAY"), std::stoul(tcl()("winfo", "id", window().window).str(), nullptr, 0), "_NET_WM_ICON", 2);
        return icon.size() == 2 ? icon[0] : 0;
    }

    std::string probe_;
};

TEST_F(OpenBookTest, BuiltHiddenWithItsTitleSizeAndIcon) {
    // Before open() the window exists but is withdrawn, with its initial label texts.
    EXPECT_EQ(tcl()("wm", "state", window().window).str(), "withdrawn");
    EXPECT_EQ(tcl()("wm", "title", window().window).str(), "OpenBook");
    EXPECT_EQ(tcl()("wm", "resizable", window().window).str(), "1 1");
    EXPECT_EQ(chosen(), "尚未選擇電子書");
    EXPECT_EQ(count(), "電子書數量 0");
    EXPECT_EQ(text_of(window().btn), "開啟電子書");
    open();
    EXPECT_TRUE(shown());
    // Only the size part is compared, since the position depends on the window manager.
    EXPECT_EQ(tcl()("winfo", "geometry", window().window).str().substr(0, 8), "700x520+");
    EXPECT_EQ(icon_width(), 256);
}

TEST_F(OpenBookTest, EmptyCatalogueShowsItsStateAndRefusesToOpen) {
    open();
    EXPECT_TRUE(shown());
    // With no books the list holds one placeholder row, and selecting it leaves the closed-box
    // label unchanged.
    EXPECT_EQ(rows(), Rows{"無可用電子書"});
    EXPECT_EQ(chosen(), "選擇框已關閉");
    EXPECT_EQ(count(), "電子書數量 0");
    select(0);
    EXPECT_EQ(chosen(), "選擇框已關閉");
    // Focus moves to the root first, so the last check proves the error box hands focus back to
    // the book window rather than it simply keeping it.
    tcl()("focus", "-force", ".");
    BoxAnswerer answerer;
    EXPECT_EQ(press(), "");
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].title, "錯誤");
    EXPECT_EQ(answerer.boxes()[0].message, "無可用電子書。");
    EXPECT_EQ(answerer.boxes()[0].icon, "error");
    EXPECT_EQ(focus(), window().window);

    // Books added meanwhile show at the next opening.
    books({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    open();
    EXPECT_EQ(rows(), (Rows{"a", "b", "c"}));
    EXPECT_EQ(chosen(), "尚未選擇電子書");
    EXPECT_EQ(count(), "電子書數量 3");
    select(2);
    EXPECT_EQ(press(), exec_line("3"));
    EXPECT_EQ(started(), "3");
}

TEST_F(OpenBookTest, SelectionShowsTheNameCutAfterSixCharacters) {
    // Rows cover exactly six characters, seven characters, seven ASCII letters and Tcl specials;
    // characters are counted, not bytes, so six Chinese characters stay whole.
    books({{"一二三四五六", "1"}, {"一二三四五六七", "2"}, {"abcdefg", "3"}, {"[x] $y", "4"}});
    open();
    struct Case {
        int row;
        std::string label;
    } cases[] = {
        {0, "目前已選擇:\n 一二三四五六"},
        {1, "目前已選擇:\n 一二三四五六..."},
        {2, "目前已選擇:\n abcdef..."},
        {3, "目前已選擇:\n [x] $y"},
    };
    for (const Case& c : cases) {
        select(c.row);
        EXPECT_EQ(chosen(), c.label);
    }
    // A selection gone elsewhere changes nothing, nor does pressing without one.
    select(-1);
    EXPECT_EQ(chosen(), cases[3].label);
    BoxAnswerer answerer;
    EXPECT_EQ(press(), "");
    EXPECT_TRUE(answerer.boxes().empty());
}

TEST_F(OpenBookTest, RepeatedNameIsListedOnceAndStartsItsLaterPath) {
    // "a" keeps its first position in the list, yet its path is taken from the later line,
    // "second".
    books({{"a", "first"}, {"b", "other"}, {"a", "second"}});
    open();
    EXPECT_EQ(rows(), (Rows{"a", "b"}));
    EXPECT_EQ(count(), "電子書數量 2");
    select(0);
    BoxAnswerer answerer;
    EXPECT_EQ(press(), exec_line("second"));
    EXPECT_EQ(started(), "second");
}

TEST_F(OpenBookTest, DismissedNoticeStartsTheBookAtOnce) {
    books({{"a", "1"}});
    open();
    select(0);
    BoxAnswerer answerer;
    std::optional<size_t> started_while_shown;
    // The observer runs while the notice is up; a run count of 0 there shows the probe starts only
    // after the box is dismissed.
    answerer.set_observer([&](const BoxRecord&) { started_while_shown = reports().runs().size(); });
    EXPECT_EQ(press(), exec_line("1"));
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].title, "準備中");
    EXPECT_EQ(answerer.boxes()[0].message, "正在打開電子書...");
    EXPECT_EQ(answerer.boxes()[0].icon, "information");
    EXPECT_EQ(started_while_shown, 0u);
    EXPECT_EQ(started(), "1");
}

TEST_F(OpenBookTest, NoticeLeftAloneHoldsTheStartUntilItCloses) {
    books({{"a", "1"}});
    open();
    select(0);
    // The ticker replaces real time, so the notice's 800 ms wait passes only when the watcher
    // advances it.
    FakeTickerInUse ticker;
    // Looks at the notice from another thread while the button waits in it,
    // and moves time up to the notice's end.
    bool notice_seen = false, up_at_the_last_moment = false, started_while_shown = false;
    std::atomic<bool> watched{false};
    // press() blocks inside the notice, so the checks run from a second thread and go through
    // tk::UiThread::call rather than calling tcl() here directly.
    std::thread watcher([&] {
        auto notice_up = [] {
            tk::Interp& tcl = tk::UiThread::interp();
            for (const tk::Obj& child : tcl("winfo", "children", ".").elements()) {
                // The notice is found as the "__tk__messagebox" child of a toplevel, matched by
                // its title.
                std::string box = child.str() + ".__tk__messagebox";
                if (tcl("winfo", "exists", box).str() == "1" && tcl("wm", "title", box).str() == "準備中") return true;
            }
            return false;
        };
        try {
            notice_seen = eventually([&] { return tk::UiThread::call(notice_up); });
            tk::UiThread::call([&] {
                // After 799 ms the notice must still be up with nothing started; the last 1 ms
                // reaches 800 ms and lets the notice close.
                ticker->advance(799ms);
                up_at_the_last_moment = notice_up();
                started_while_shown = !reports().runs().empty();
                ticker->advance(1ms);
            });
        } catch (const tk::LoopEndedError&) {
        }
        watched = true;
    });
    std::string out = press();
    // The watcher's last look needs the UI thread.
    EXPECT_TRUE(pump_until([&] { return watched.load(); }));
    watcher.join();
    EXPECT_EQ(out, exec_line("1"));
    EXPECT_TRUE(notice_seen);
    EXPECT_TRUE(up_at_the_last_moment);
    EXPECT_FALSE(started_while_shown);
    // Exactly one 800 ms delay was asked of the ticker.
    EXPECT_EQ(ticker->delays(), std::vector<std::chrono::milliseconds>{800ms});
    EXPECT_EQ(started(), "1");
}

TEST_F(OpenBookTest, BookDeletedWhileShownNeverStartsAnother) {
    books({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    open();
    // Erasing "a" leaves its row listed; row 1 still starts "2", so rows are looked up by name,
    // not by position.
    window().books_dict.erase("a");
    BoxAnswerer answerer;
    select(1);
    EXPECT_EQ(chosen(), "目前已選擇:\n b");
    EXPECT_EQ(press(), exec_line("2"));
    EXPECT_EQ(started(), "2");
    // The deleted book's own row: nothing starts, nothing but the notice shows.
    select(0);
    EXPECT_EQ(press(), "");
    // Two boxes in all across both presses.
    EXPECT_EQ(answerer.boxes().size(), 2u);
}

TEST_F(OpenBookTest, CloseHidesAndReopeningRebuildsFromTheReloadedFile) {
    books({{"a", "1"}, {"b", "2"}});
    open();
    select(1);
    const std::string close_request = tcl()("wm", "protocol", window().window, "WM_DELETE_WINDOW").str();
    // The close request is run at global level, as the window manager would run it: the window
    // hides but its label keeps the selection.
    tcl()("uplevel", "#0", close_request);
    tcl()("update");
    EXPECT_FALSE(shown());
    EXPECT_EQ(chosen(), "目前已選擇:\n b");

    books({{"b", "2"}, {"new", "3"}});
    open();
    EXPECT_TRUE(shown());
    EXPECT_EQ(chosen(), "尚未選擇電子書");
    // A book gone from the file stays in the catalogue until it is deleted there.
    EXPECT_EQ(rows(), (Rows{"a", "b", "new"}));
    EXPECT_EQ(count(), "電子書數量 3");
}

TEST_F(OpenBookTest, FailedReloadStillShowsTheWindowAsItWas) {
    books({{"a", "1"}});
    open();
    window().safe_close();
    put("Add>\r\n");
    // A malformed book line makes the reload throw, yet the window still shows with its earlier
    // rows.
    EXPECT_THROW(window().open_book_main_window(), std::exception);
    tcl()("update");
    EXPECT_TRUE(shown());
    EXPECT_EQ(rows(), Rows{"a"});
}

}  // namespace
}  // namespace vantrel::testing
