// The quick search window: its folder, its name entry, its search and what
// its add button writes, alone and beside a newer window.

#include <set>

#include "core/config_writers.h"
#include "search_fixture.h"

namespace vantrel::testing {
namespace {

// The config starts as this template; bytes() is compared against it plus the lines the add button
// appends.
const std::string kTemplate(globals::data);
// This prompt, shown in gray, fills the entry while it is empty and unfocused.
const std::string kPlaceholder = "請輸入內容...按下Enter後即可加入列表!";

class QuickSearchTest : public SearchTest {
protected:
    // Opens one more window, answering its folder chooser with `folder` ("" cancels).
    std::string open(const std::string& folder) {
        // opened_window supplies the path of the new toplevel titled 快速搜索.
        return opened_window(tcl(), "快速搜索", [&] {
            std::atomic<bool> answered{false};
            // The folder chooser blocks lightweight_search_window, so it is answered from another
            // thread; answered stays false if no chooser appeared.
            std::thread answerer([&] { answered = answer_folder_chooser(folder); });
            app().lightweight_search_window();
            answerer.join();
            EXPECT_TRUE(answered) << "no folder chooser";
        });
    }
    static std::string entry(const std::string& w) { return w + ".filter_frame.entry"; }
    static std::string names_box(const std::string& w) { return w + ".filter_frame.listbox"; }
    static std::string found_box(const std::string& w) { return w + ".frame.found_book_listbox"; }
    Rows listed(const std::string& box) {
        Rows out;
        for (const tk::Obj& row : tcl()(box, "get", 0, "end").elements()) out.push_back(row.str());
        return out;
    }
    std::string text(const std::string& w) { return tcl()(entry(w), "get").str(); }
    std::string colour(const std::string& w) { return tcl()(entry(w), "cget", "-foreground").str(); }
    void focus_on(const std::string& widget) {
        tcl()("focus", "-force", widget);
        tcl()("update");
    }
    // Typed text is Tcl's own, built from its characters as a key press is.
    void type(const std::string& w, const std::string& typed) {
        // "string range 0 end" turns the typed text into a Tcl value that is inserted at the
        // cursor, so brackets and $ are never evaluated.
        tcl()(entry(w), "insert", "insert", tcl()("string", "range", typed, 0, "end"));
    }
    void enter(const std::string& w) {
        tcl()("event", "generate", entry(w), "<Return>");
        tcl()("update");
    }
    void name(const std::string& w, const std::string& typed) {
        focus_on(entry(w));
        type(w, typed);
        enter(w);
    }
    // Presses the search button and serves the search to its end.
    void press_search(const std::string& w) {
        // Set before capture starts, so finish() knows to collect and split the console output.
        capturing_ = true;
        ::testing::internal::CaptureStdout();
        tcl()(w + ".filter_frame.search_btn", "invoke");
        // The search window appears below w; watching it records its label texts while finish()
        // waits for the worker and serves its requests.
        watch(search_window(w));
        finish();
    }
    std::string press_add(const std::string& w) {
        ::testing::internal::CaptureStdout();
        tcl()(w + ".filter_frame.add_all_btn", "invoke");
        return ::testing::internal::GetCapturedStdout();
    }
    static std::string lines(const Rows& rows) {
        std::string out;
        for (const std::string& row : rows)
            out += "\r\nAdd>{" + row.substr(0, row.find('>')) + "}~{" + row.substr(row.find('>') + 1) + "}";
        return out;
    }
};

TEST_F(QuickSearchTest, ACancelledChooserStillGivesTheWholeWindowWhoseSearchFindsNothing) {
    // With Alice.exe in the working folder, an empty find list proves the empty path does not
    // search there.
    file("Alice.exe");  // in the working folder, which the empty path must not stand for
    const std::string w = open("");
    EXPECT_EQ(tcl()("winfo", "geometry", w).str().substr(0, 8), "750x600+");
    EXPECT_EQ(tcl()("wm", "resizable", w).str(), "0 0");
    EXPECT_EQ(focus(), w);
    EXPECT_EQ(tcl()(w + ".sel_a_path_message", "cget", "-text").str(), "請先選擇搜索路徑(不支援網路硬碟)");
    EXPECT_EQ(tcl()(w + ".path_message", "cget", "-text").str(), "將在此路徑進行搜索:");
    EXPECT_EQ(tcl()(w + ".path_info", "cget", "-text").str(), "");
    EXPECT_EQ(text(w), kPlaceholder);
    EXPECT_EQ(colour(w), "gray");
    // Every widget shows whole inside the fixed window.
    for (const char* widget : {".frame.found_book_listbox", ".frame.scrollbar_found", ".filter_frame.entry",
                               ".filter_frame.add_all_btn", ".filter_frame.search_btn"}) {
        SCOPED_TRACE(widget);
        const std::string path = w + widget;
        // Each widget's bottom edge must lie within 600 px of the window's top and show at least
        // its requested height.
        const long long bottom = tcl()("winfo", "rooty", path).to_int() + tcl()("winfo", "height", path).to_int();
        EXPECT_LE(bottom, tcl()("winfo", "rooty", w).to_int() + 600);
        EXPECT_GE(tcl()("winfo", "height", path).to_int(), tcl()("winfo", "reqheight", path).to_int());
    }

    name(w, "Alice");
    press_search(w);
    EXPECT_EQ(listed(found_box(w)), Rows{});
}

TEST_F(QuickSearchTest, TheEntryShowsItsPromptOnlyWhileEmptyAndUnusedAndReturnAddsWhatWasTyped) {
    const std::string w = open("");
    const std::string elsewhere = names_box(w);
    // Focus clears the prompt and turns the text black; leaving while empty restores the gray
    // prompt.
    focus_on(entry(w));
    EXPECT_EQ(text(w), "");
    EXPECT_EQ(colour(w), "black");
    focus_on(elsewhere);
    EXPECT_EQ(text(w), kPlaceholder);
    EXPECT_EQ(colour(w), "gray");

    focus_on(entry(w));
    enter(w);  // an empty entry adds nothing
    EXPECT_EQ(listed(names_box(w)), Rows{});
    type(w, "Alice");
    enter(w);
    EXPECT_EQ(listed(names_box(w)), Rows{"Alice"});
    EXPECT_EQ(text(w), "");
    EXPECT_EQ(colour(w), "black");
    // Duplicates, surrounding spaces and Tcl specials are each kept as typed.
    for (const char* typed : {" Bob ", "Alice", "[exec x] $y"}) {
        type(w, typed);
        enter(w);
    }
    EXPECT_EQ(listed(names_box(w)), (Rows{"Alice", " Bob ", "Alice", "[exec x] $y"}));

    // Typed text stays as typed when the focus leaves and comes back.
    type(w, "Carol");
    focus_on(elsewhere);
    EXPECT_EQ(text(w), "Carol");
    EXPECT_EQ(colour(w), "black");
    focus_on(entry(w));
    EXPECT_EQ(text(w), "Carol");
}

TEST_F(QuickSearchTest, SearchesAppendTheirRowsAndTheAddButtonWritesEveryRowEachTime) {
    put(kTemplate);
    const std::string lib = at("lib");
    file("lib/Alice/Alice.exe");
    file("lib/Bob.exe");
    file("lib/Carol.exe");
    const std::string w = open(lib);
    EXPECT_EQ(tcl()(w + ".path_info", "cget", "-text").str(), lib);
    name(w, "Alice");
    name(w, "Bob");
    // Carol is never a name, so Carol.exe is not found.
    type(w, "Carol");  // without Return it is no name

    press_search(w);
    const Rows first = listed(found_box(w));
    // Compared as a set because the walk order is not fixed; a file in a subfolder takes that
    // folder's name, while Bob.exe directly under lib is named "lib".
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()),
              (std::set<std::string>{"Alice>" + lib + "/Alice/Alice.exe", "lib>" + lib + "/Bob.exe"}));
    press_search(w);
    Rows twice = first;
    twice.insert(twice.end(), first.begin(), first.end());
    // A second search appends its rows rather than replacing them, so every row appears twice.
    EXPECT_EQ(listed(found_box(w)), twice);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        BoxAnswerer answerer;
        std::string printed;
        for (const std::string& row : twice) printed += "[info]新增 " + row.substr(0, row.find('>')) + " 到配置檔案\n";
        // Each press writes every row again, so round 2 holds two copies of the doubled rows and
        // book_name_list grows by 4 per round.
        EXPECT_EQ(press_add(w), printed + "[info]加載配置檔案\n") << "in the found list's order, then one reload";
        std::string expected = kTemplate;
        for (int i = 0; i < round; ++i) expected += lines(twice);
        EXPECT_EQ(bytes(), expected);
        const std::vector<BoxRecord> boxes = answerer.boxes();
        // One reload notice, then the info box.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].message, "配置檔案刷新成功!");
        EXPECT_EQ(boxes[1].title, "資訊");
        EXPECT_EQ(boxes[1].message, "所有電子書已成功添加至設定檔!");
        EXPECT_EQ(app().book_name_list.copy().size(), 4u * round);
        EXPECT_EQ(focus(), w);
    }
    EXPECT_EQ(listed(found_box(w)), twice);  // adding keeps the rows
}

TEST_F(QuickSearchTest, NamesPastTheBasicPlaneAreFoundShownAndWrittenAsUtf8) {
    put(kTemplate);
    const std::string book = "\xF0\x9F\x93\x9A書";  // U+1F4DA
    const std::string lib = at("lib\xF0\xA0\xAE\xB7");  // U+20BB7
    // The book's folder and file share its name, and the library path itself lies outside the
    // basic plane.
    file("lib\xF0\xA0\xAE\xB7/" + book + "/" + book + ".exe");
    const std::string w = open(lib);
    EXPECT_EQ(tcl()(w + ".path_info", "cget", "-text").str(), lib);
    name(w, book);
    EXPECT_EQ(listed(names_box(w)), Rows{book});
    press_search(w);
    const Rows found{book + ">" + lib + "/" + book + "/" + book + ".exe"};
    EXPECT_EQ(listed(found_box(w)), found);
    BoxAnswerer answerer;
    press_add(w);
    EXPECT_EQ(bytes(), kTemplate + lines(found));
    EXPECT_EQ(app().book_name_list.copy(), std::vector<std::string>{book});
}

TEST_F(QuickSearchTest, AddingWithNoRowsSaysSoAndWritesNothing) {
    put(kTemplate);
    const std::string w = open(at("lib"));
    BoxAnswerer answerer;
    // With no rows nothing is printed or written; an error box shows and focus returns to the
    // window.
    EXPECT_EQ(press_add(w), "");
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].title, "錯誤");
    EXPECT_EQ(answerer.boxes()[0].message, "找不到可用的電子書。");
    EXPECT_EQ(answerer.boxes()[0].icon, "error");
    EXPECT_EQ(bytes(), kTemplate);
    EXPECT_EQ(focus(), w);
}

TEST_F(QuickSearchTest, EveryOpenWindowSearchesIntoAndAddsFromTheNewestWindowsList) {
    put(kTemplate);
    const std::string lib = at("lib");
    file("lib/Alice.exe");
    const std::string older = open(lib);
    const std::string newer = open("");
    name(older, "Alice");
    // The older window's search fills the newer window's found list, and its add button writes
    // from that list.
    press_search(older);
    EXPECT_EQ(listed(found_box(older)), Rows{});
    EXPECT_EQ(listed(found_box(newer)), Rows{"lib>" + lib + "/Alice.exe"});

    BoxAnswerer answerer;
    press_add(older);
    EXPECT_EQ(bytes(), kTemplate + "\r\nAdd>{lib}~{" + lib + "/Alice.exe}");
    EXPECT_EQ(answerer.boxes().size(), 2u);
}

TEST_F(QuickSearchTest, ClosedWindowsLeaveNoVariablesOnceNoOpenWindowReachesThem) {
    put(kTemplate);
    auto variables = [&](const std::string& w) {
        return std::vector<std::string>{tcl()(names_box(w), "cget", "-listvariable").str(),
                                        tcl()(entry(w), "cget", "-textvariable").str(),
                                        tcl()(found_box(w), "cget", "-listvariable").str()};
    };
    auto exists = [&](const std::string& var) { return tcl()("info", "exists", var).to_bool(); };
    const std::string older = open(""), newer = open("");
    const std::vector<std::string> old_vars = variables(older), new_vars = variables(newer);
    // The older window's own variables go with it: the newer one uses none of them.
    tcl()("destroy", older);
    // Destroying the older window unsets its own three variables; the newer window's variables
    // stay.
    for (const std::string& var : old_vars) EXPECT_FALSE(exists(var)) << var;
    for (const std::string& var : new_vars) EXPECT_TRUE(exists(var)) << var;

    // The newest window's found list outlives it while another window adds from it.
    const std::string third = open("");
    const std::vector<std::string> third_vars = variables(third);
    tcl()("destroy", third);
    EXPECT_FALSE(exists(third_vars[0]));
    EXPECT_FALSE(exists(third_vars[1]));
    // The third window's found list survives it, since app().found_list still names it for any
    // other window that adds.
    EXPECT_TRUE(exists(third_vars[2]));
    EXPECT_EQ(app().found_list, third_vars[2]);
    // A new window replaces that list, which nothing reaches any longer.
    const std::string fourth = open("");
    // Opening a fourth window replaces found_list, and the old list is unset.
    EXPECT_FALSE(exists(third_vars[2]));
    tcl()("destroy", newer);
    for (const std::string& var : new_vars) EXPECT_FALSE(exists(var)) << var;
    // The last window closed: nothing of any quick search is left.
    const std::vector<std::string> fourth_vars = variables(fourth);
    tcl()("destroy", fourth);
    // With the last window closed, none of its variables remain.
    for (const std::string& var : fourth_vars) EXPECT_FALSE(exists(var)) << var;
}

}  // namespace
}  // namespace vantrel::testing
