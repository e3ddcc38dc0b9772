// The disk search: which files of a tree become rows, the order of the walk,
// its window, and what closing that window does at each stage.

#include <algorithm>
#include <cstdlib>
#include <future>
#include <set>

#include "search_fixture.h"
#include "x11_probe.h"

namespace vantrel::testing {
namespace {

const std::string kStopped = "[info] 搜索執行緒中止!";

class DiskSearchTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        app().found_list = "::test_found";
        tcl().set_var(app().found_list, tk::Obj::list({"Old>/old"}));
    }
    // Whether the window asks the window manager to keep it above the others
    // (_NET_WM_STATE_ABOVE on its wrapper, the X parent of its own window).
    bool asks_to_stay_above(const std::string& w) {
        const std::string display = std::getenv("DISPLAY");
        const std::vector<long> state =
            e2e::wrapper_property(display, std::stoul(tcl()("winfo", "id", w).str(), nullptr, 0), "_NET_WM_STATE");
        return std::count(state.begin(), state.end(), static_cast<long>(e2e::atom_of(display, "_NET_WM_STATE_ABOVE"))) > 0;
    }
    static std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }
};

TEST_F(DiskSearchTest, RowsAreTheProgramsWhoseWholeStemIsANameAfterAWalkOfTheWholeTree) {
    const std::string B = at("Books");
    // Every file of the tree, and whether it is executable.
    const std::vector<std::pair<std::string, bool>> tree = {
        {"Books/Alice/Alice.exe", true},      {"Books/Alice/alice.exe", true},  // the stem's case counts
        {"Books/Alice/Deep/Alice.exe", true}, {"Books/Bob", true},              // no extension is a program too
        {"Books/Al.exe", true},                                                  // not a whole name
        {"Books/.Alice", true},                                                  // a leading dot is no extension
        {"Books/Bob.tar.gz", true},                                              // the stem is Bob.tar
        {"Books/Carol/Bob.exe", false},                                          // not executable
        {"Books/Carol/Bob.EXE", true},                                           // the extension's case counts
        {"Books/Carol/Bob.pdf", true},  // a book file with the execute bit, as on a FAT drive
        {"Books/Carol/.exe", true},     // never a program, whatever the names
        {"Books/[x] $y/$a 'b'.exe", true},  // script characters stay text
        {"Alice.exe", true},                // outside the tree
    };
    for (const auto& [path, executable] : tree) file(path, executable);
    fs::create_directory_symlink(at("Books/Alice"), at("Books/link"));  // not followed
    const Rows filters = {"Alice", "Bob", "$a 'b'", ".exe"};

    std::vector<std::string> walked;
    for (const auto& [path, executable] : tree)
        if (path.starts_with("Books/")) walked.push_back(at(path));
    std::sort(walked.begin(), walked.end());

    struct Case {
        std::string path;
        bool must_be_executable;
        Rows rows;
    } cases[] = {
        {B, true,
         {"Alice>" + B + "/Alice/Alice.exe", "Deep>" + B + "/Alice/Deep/Alice.exe", "Books>" + B + "/Bob",
          "[x] $y>" + B + "/[x] $y/$a 'b'.exe"}},
        // A folder path ending in "/": files right in it take their stem as the name.
        {B + "/", true,
         {"Alice>" + B + "/Alice/Alice.exe", "Deep>" + B + "/Alice/Deep/Alice.exe", "Bob>" + B + "/Bob",
          "[x] $y>" + B + "/[x] $y/$a 'b'.exe"}},
        // Any file whose stem is a name.
        {B, false,
         {"Alice>" + B + "/Alice/Alice.exe", "Deep>" + B + "/Alice/Deep/Alice.exe", "Books>" + B + "/Bob",
          "Carol>" + B + "/Carol/Bob.exe", "Carol>" + B + "/Carol/Bob.EXE", "Carol>" + B + "/Carol/Bob.pdf",
          "Carol>" + B + "/Carol/.exe", "[x] $y>" + B + "/[x] $y/$a 'b'.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.must_be_executable ? " programs" : " any file"));
        tcl().set_var(app().found_list, tk::Obj::list({"Old>/old"}));
        watch_ = {};
        label_in_step();
        const std::vector<std::string> printed = search(c.path, filters, c.must_be_executable);

        // Each file once, with single slashes, shown in the window as printed.
        std::vector<std::string> sorted = printed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, walked);
        EXPECT_EQ(watch_.labels, printed);
        ASSERT_FALSE(watch_.asked.empty());
        EXPECT_EQ(watch_.asked.front(), "start 5");  // the bar moves before the walk
        // Top-down: a folder's files come before those of the folders inside it.
        for (size_t i = 0; i < printed.size(); ++i)
            for (size_t j = i + 1; j < printed.size(); ++j)
                EXPECT_FALSE(folder_of(printed[i]).starts_with(folder_of(printed[j]) + "/"))
                    << printed[j] << " came after " << printed[i];

        // The window is gone with its grab, and the rows follow the old entry in walk order.
        EXPECT_TRUE(window_gone());
        EXPECT_EQ(tcl()("grab", "current").str(), "");
        Rows rows = found();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front(), "Old>/old");
        rows.erase(rows.begin());
        std::vector<size_t> walk_order;
        for (const std::string& row : rows)
            walk_order.push_back(std::find(printed.begin(), printed.end(), row.substr(row.find('>') + 1)) - printed.begin());
        EXPECT_TRUE(std::is_sorted(walk_order.begin(), walk_order.end()));
        std::sort(rows.begin(), rows.end());
        Rows expected = c.rows;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
    }
}

TEST_F(DiskSearchTest, ProgramsThatNoRowCanHoldAreLeftOutWithAConsoleLineSayingWhy) {
    const std::string kText = "電子書名稱或路徑不能包含 >、~、{、} 或換行，路徑也不能包含雙引號!";
    const std::string kNotUtf8 = "名稱或路徑不是有效的UTF-8文字";
    const std::string S = at("S");
    struct Case {
        std::string folder;  // below S, holding Alice.exe
        std::string shown;   // how the left-out line spells the folder
        std::string why;
    } cases[] = {
        {"a>b", "a>b", kText},         {"c~d", "c~d", kText},
        {"e{f", "e{f", kText},         {"g}h", "g}h", kText},
        {"i\"j", "i\"j", kText},       {"k\nl", "k\\nl", kText},
        {"m\rn", "m\\rn", kText},      {"up~/sub", "up~/sub", kText},  // a folder further up
        {"\xff\xfe", "\\xff\\xfe", kNotUtf8}, {"書\xe6/sub", "書\\xe6/sub", kNotUtf8},
    };
    std::set<std::string> expected;
    for (const Case& c : cases) {
        file("S/" + c.folder + "/Alice.exe");
        expected.insert("[info]略過 " + S + "/" + c.shown + "/Alice.exe : " + c.why);
    }
    file("S/ok/Alice.exe");
    file("S/ok~/Alice.txt");  // no program: nothing to say

    std::set<std::string> left_out;
    for (const std::string& line : search(S, {"Alice"}))
        if (line.starts_with("[info]略過 ")) left_out.insert(line);
    EXPECT_EQ(left_out, expected);
    EXPECT_EQ(found(), (Rows{"Old>/old", "ok>" + S + "/ok/Alice.exe"}));
}

TEST_F(DiskSearchTest, TheLabelShowsTheNewestPathAtMostOncePerFrame) {
    for (int i = 0; i < 20; ++i) file("T/Book" + std::to_string(i));
    std::set<std::string> walked;
    for (int i = 0; i < 20; ++i) walked.insert(at("T/Book" + std::to_string(i)));
    // While the time stands still only the first frame is shown, though every
    // file is printed and the label has shown the first before the second is looked at.
    clock_->still = true;
    clock_->on_look = [this](int look) {
        if (look == 2) {
            EXPECT_TRUE(wait_shown(1));
        }
    };
    const std::vector<std::string> printed = search(at("T"), {"Book3"});
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()), walked);
    ASSERT_EQ(watch_.labels.size(), 1u);
    EXPECT_EQ(walked.count(watch_.labels[0]), 1u);
    EXPECT_EQ(found(), (Rows{"Old>/old", "T>" + at("T/Book3")}));
}

TEST_F(DiskSearchTest, WalksThatKeepNothingCloseTheWindowAndLeaveTheFoundListAlone) {
    file("Books/Alice/Alice.exe");
    file("Alice.exe");  // in the working folder, which an empty path must not stand for
    struct Case {
        std::string path;
        Rows filters;
        size_t printed;
    } cases[] = {
        {at("Books"), {}, 1},  // no names: walked all the same
        {"", {"Alice"}, 0},    // the chooser was cancelled
        {at("missing"), {"Alice"}, 0},
        {at("Books/Alice/Alice.exe"), {"Alice"}, 0},  // not a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("path '" + c.path + "'");
        watch_ = {};
        EXPECT_EQ(search(c.path, c.filters).size(), c.printed);
        EXPECT_EQ(watch_.asked.front(), "start 5");
        EXPECT_TRUE(window_gone());
        EXPECT_EQ(found(), Rows{"Old>/old"});
    }
}

TEST_F(DiskSearchTest, HeldInItsWaitTheWindowIsModalAndClosingItEndsTheWorkerWithoutAWord) {
    file("Books/Alice.exe");
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<long long> asked_ms{-1};
    clock_->on_sleep = [opened, &asked_ms](std::chrono::milliseconds d) {
        asked_ms = d.count();
        opened.wait();
    };
    start(at("Books"), {"Alice"});
    ASSERT_TRUE(pump_until([&] { return asked_ms >= 0; }));
    EXPECT_EQ(asked_ms, 2000);

    const std::string w = window_;
    tcl()("update");
    EXPECT_EQ(w.rfind(".search_window", 0), 0u) << "a child of the window it was asked from";
    EXPECT_EQ(tcl()("wm", "resizable", w).str(), "0 0");
    EXPECT_EQ(tcl()("winfo", "geometry", w).str().substr(0, 8), "400x150+");
    EXPECT_TRUE(asks_to_stay_above(w));
    EXPECT_EQ(tcl()("grab", "current").str(), w);
    EXPECT_EQ(tcl()(w + ".label", "cget", "-text").str(), "等待中....");
    EXPECT_EQ(tcl()(w + ".progress", "cget", "-mode").str(), "determinate");
    watch_.asked.clear();  // what the test itself asked

    close(w);
    EXPECT_TRUE(window_gone());
    EXPECT_EQ(tcl()("grab", "current").str(), "");
    gate.set_value();
    EXPECT_EQ(finish(), std::vector<std::string>{});
    EXPECT_EQ(watch_.asked, std::vector<std::string>{});
    EXPECT_EQ(found(), Rows{"Old>/old"});
}

// Closes the window once the label shows the first of Alice.exe and Bob.exe,
// whichever the folder lists first.
bool first_book(const std::string& text) { return text.ends_with("/Alice.exe") || text.ends_with("/Bob.exe"); }

TEST_F(DiskSearchTest, ClosedDuringTheWalkItFinishesTheFolderUnseenThenStopsAtTheNextAndAddsNothing) {
    const std::string alice = file("R/A/Alice.exe"), bob = file("R/A/Bob.exe"), carol = file("R/A/Z/Carol.exe");
    close_when(first_book);
    start(at("R"), {"Alice", "Bob", "Carol"});
    const std::vector<std::string> printed = finish();

    // Both files of the folder are printed; only the first reached the label.
    ASSERT_EQ(watch_.labels.size(), 1u);
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.begin() + 2), (std::set<std::string>{alice, bob}));
    EXPECT_EQ(printed[0], watch_.labels[0]);
    EXPECT_EQ(printed[2], kStopped);
    EXPECT_TRUE(window_gone());
    EXPECT_EQ(found(), Rows{"Old>/old"});
}

TEST_F(DiskSearchTest, ClosedInTheLastFolderTheRowsFoundBeforeTheCloseAreStillAdded) {
    const std::string alice = file("R/A/Alice.exe"), bob = file("R/A/Bob.exe");
    close_when(first_book);
    start(at("R"), {"Alice", "Bob"});
    const std::vector<std::string> printed = finish();

    ASSERT_EQ(watch_.labels.size(), 1u);
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()), (std::set<std::string>{alice, bob}));
    EXPECT_TRUE(window_gone());
    EXPECT_EQ(found(), (Rows{"Old>/old", "A>" + watch_.labels[0]}));
}

}  // namespace
}  // namespace vantrel::testing
