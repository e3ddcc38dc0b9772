// The cache dialog: what its copy writes and reports, the error log, and the
// copies it refuses or cuts short.

#include <sys/stat.h>

#include <clocale>
#include <set>
#include <sstream>
#include <thread>

#include "books/cache_copy.h"
#include "books_fixture.h"
#include "pacing_fixture.h"
#include "support/gui_harness.h"
#include "tk/ui_thread.h"

namespace vantrel::testing {
namespace {

using Boxes = std::vector<std::pair<std::string, std::string>>;  // title, text
using Lines = std::vector<std::string>;

const std::pair<std::string, std::string> kDone{"資訊", "緩存成功!"};
const std::pair<std::string, std::string> kSomeFailed{"警告", "某些文件緩存失敗。"};
const std::pair<std::string, std::string> kSeeLog{"警告", "請檢查logs/error.txt以獲得更多資訊。"};

class CacheCopyTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        locale_ = std::setlocale(LC_CTYPE, nullptr);
        std::setlocale(LC_CTYPE, "C.UTF-8");
        source_ = (dir_ / "books" / "Alice").string();
        fs::create_directories(source_);
    }
    void TearDown() override {
        std::setlocale(LC_CTYPE, locale_.c_str());
        BooksTest::TearDown();
    }

    // Opens the dialog with `folder` chosen ("" cancels) and returns its window.
    std::string open(const std::string& folder) {
        return opened_window(tcl(), "緩存電子書檔案", [&] {
            bool answered = false;
            std::thread chooser([&] { answered = answer_folder_chooser(folder); });
            app().cache_book();
            chooser.join();
            EXPECT_TRUE(answered);
        });
    }
    bool exists(const std::string& w) { return tcl()("winfo", "exists", w).str() == "1"; }
    std::string text_of(const std::string& widget) { return tcl()(widget, "cget", "-text").str(); }
    // The status lines the copies made in the dialog, oldest first.
    std::vector<std::string> status_labels(const std::string& w) {
        std::vector<std::string> out;
        for (const tk::Obj& child : tcl()("winfo", "children", w).elements())
            if (tcl()("winfo", "class", child).str() == "Label" && child.str() != w + ".sel_a_path_message")
                out.push_back(text_of(child.str()));
        return out;
    }

    struct Run {
        Lines lines;  // the copy's console lines
        Boxes boxes;  // the boxes it showed, each answered
    };
    // Presses start and lets the copy run to its end.
    Run copy_with_button(const std::string& w, int presses = 1) {
        BoxAnswerer answerer;
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < presses; ++i) tcl()(w + ".start_btn", "invoke");
        EXPECT_TRUE(pump_until([] { return !cache_copy_running(); }));
        // The worker posts its last status text before it lets go of the
        // copy, so that text may still wait in the queue.
        tcl()("update");
        return {status_lines(::testing::internal::GetCapturedStdout()), boxes_of(answerer)};
    }
    // The worker itself on a thread of the test's, reporting on a plain window.
    Run copy_directly(const std::string& source) {
        if (!exists(".dialog")) tcl()("toplevel", ".dialog");
        BoxAnswerer answerer;
        ::testing::internal::CaptureStdout();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            try {
                app().do_cache(source, (dir_ / "cache").string(), ".dialog");
            } catch (const std::exception&) {
            }
            done = true;
        });
        EXPECT_TRUE(pump_until([&] { return done.load(); }));
        worker.join();
        return {status_lines(::testing::internal::GetCapturedStdout()), boxes_of(answerer)};
    }
    static Lines status_lines(const std::string& out) {
        Lines lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("拷貝")) lines.push_back(line);
        return lines;
    }
    // The log's lines; each must end in CR LF.
    static Lines log_lines(const std::string& bytes) {
        Lines out;
        size_t at = 0;
        for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
            out.push_back(bytes.substr(at, end - at));
        if (at != bytes.size()) out.push_back("(not ended by CR LF) " + bytes.substr(at));
        return out;
    }
    static Boxes boxes_of(const BoxAnswerer& answerer) {
        Boxes out;
        for (const BoxRecord& b : answerer.boxes()) out.emplace_back(b.title, b.message);
        return out;
    }
    // Files (with their bytes) and folders (ending in "/") below `top`.
    static std::set<std::string> tree(const fs::path& top) {
        std::set<std::string> out;
        if (!fs::exists(top)) return out;
        for (const auto& e : fs::recursive_directory_iterator(top)) {
            std::string rel = fs::relative(e.path(), top).string();
            if (e.is_directory())
                out.insert(rel + "/");
            else
                out.insert(rel + "=" + bytes_of(e.path()).value_or("?"));
        }
        return out;
    }
    void file(const std::string& relative, const std::string& bytes, fs::perms perms = fs::perms(0644)) {
        fs::path p = fs::path(source_) / relative;
        fs::create_directories(p.parent_path());
        put(p, bytes);
        fs::permissions(p, perms);
    }
    fs::path cache() const { return dir_ / "cache"; }
    fs::path log() const { return dir_ / "logs" / "error.txt"; }
    std::string status(const std::string& relative) { return "拷貝" + source_ + "/" + relative + "..."; }

    std::string source_;
    std::string locale_;
};

TEST_F(CacheCopyTest, OpensWithItsLayoutAndMakesTheCacheFolderEvenUnused) {
    ASSERT_FALSE(fs::exists(cache()));
    const std::string w = open(source_);
    EXPECT_EQ(tcl()("winfo", "geometry", w).str().substr(0, 8), "500x320+");
    EXPECT_EQ(tcl()("wm", "resizable", w).str(), "0 0");
    EXPECT_EQ(text_of(w + ".sel_a_path_message"),
              "請先選擇要緩存的電子書路徑\n(檔案夾內可包含多個電子書)\n所有檔案將緩存到工具根目錄的cache資料夾");
    EXPECT_EQ(text_of(w + ".start_btn"), "開始緩存");
    EXPECT_EQ(tcl()(w + ".start_btn", "cget", "-background").str(), "#fcf003");
    EXPECT_EQ(tcl()(w + ".progress", "cget", "-length").str(), "350");
    EXPECT_EQ(focus(), w);
    // Label, button, then the bar at the bottom.
    auto y = [&](const char* child) { return tcl()("winfo", "y", w + "." + child).to_int(); };
    EXPECT_LT(y("sel_a_path_message"), y("start_btn"));
    EXPECT_LT(y("start_btn"), y("progress"));

    EXPECT_TRUE(fs::is_directory(cache()));
    tcl()("destroy", w);
    EXPECT_TRUE(tree(cache()).empty());
}

TEST_F(CacheCopyTest, CancelledChooserCopiesNothingAndStillSucceeds) {
    file("a.txt", "a");
    const std::string w = open("");
    Run run = copy_with_button(w);
    EXPECT_EQ(run.lines, Lines{});
    EXPECT_EQ(run.boxes, Boxes{kDone});
    EXPECT_FALSE(exists(w));
    EXPECT_TRUE(tree(cache()).empty());
}

TEST_F(CacheCopyTest, CopyRepeatsTheTreeAndItsPermissionsAndLaterRunsOnlyReplace) {
    file("Alice.bin", "program", fs::perms(0755));
    file("data/1.dat", "one", fs::perms(0640));
    file("data/deep/2.dat", "two");
    fs::create_directories(fs::path(source_) / "empty");
    put(dir_ / "outside.txt", "outside");
    fs::create_symlink(dir_ / "outside.txt", fs::path(source_) / "linked.txt");
    fs::create_directories(dir_ / "elsewhere");
    put(dir_ / "elsewhere" / "x", "x");
    fs::create_directory_symlink(dir_ / "elsewhere", fs::path(source_) / "linked_folder");
    // Times are not carried over.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(fs::path(source_) / "Alice.bin", long_ago);

    const std::string w = open(source_);
    Run run = copy_with_button(w);
    EXPECT_EQ(run.boxes, Boxes{kDone});
    EXPECT_FALSE(exists(w));
    ASSERT_EQ(run.lines.size(), 4u);
    // Top-down: a folder's files (in the order the folder lists them) before those of its folders.
    EXPECT_EQ(std::set<std::string>(run.lines.begin(), run.lines.begin() + 2),
              (std::set<std::string>{status("Alice.bin"), status("linked.txt")}));
    EXPECT_EQ(run.lines[2], status("data/1.dat"));
    EXPECT_EQ(run.lines[3], status("data/deep/2.dat"));

    const fs::path copy = cache() / "Alice";
    EXPECT_EQ(tree(copy), (std::set<std::string>{"Alice.bin=program", "linked.txt=outside", "data/", "data/1.dat=one",
                                                 "data/deep/", "data/deep/2.dat=two", "empty/"}));
    EXPECT_FALSE(fs::is_symlink(copy / "linked.txt"));
    EXPECT_EQ(fs::status(copy / "Alice.bin").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(copy / "data" / "1.dat").permissions(), fs::perms(0640));
    EXPECT_NE(fs::last_write_time(copy / "Alice.bin"), long_ago);

    // The second run replaces what is there and keeps what the source lost.
    file("Alice.bin", "new program", fs::perms(0700));
    fs::remove(fs::path(source_) / "data" / "1.dat");
    EXPECT_EQ(copy_with_button(open(source_)).boxes, Boxes{kDone});
    EXPECT_EQ(bytes_of(copy / "Alice.bin"), "new program");
    EXPECT_EQ(fs::status(copy / "Alice.bin").permissions(), fs::perms(0700));
    EXPECT_EQ(bytes_of(copy / "data" / "1.dat"), "one");
}

TEST_F(CacheCopyTest, EmptySourceFolderGetsItsCounterpart) {
    EXPECT_EQ(copy_with_button(open(source_)).boxes, Boxes{kDone});
    EXPECT_EQ(tree(cache()), std::set<std::string>{"Alice/"});
}

TEST_F(CacheCopyTest, SourceWithoutLastComponentLandsDirectlyInTheCache) {
    // As a root folder does: "/" ends in its separator.
    file("a.txt", "a");
    file("sub/b.txt", "b");
    Run run = copy_directly(source_ + "/");
    EXPECT_EQ(run.lines, (Lines{status("a.txt"), status("sub/b.txt")}));
    EXPECT_EQ(run.boxes, Boxes{kDone});
    EXPECT_EQ(tree(cache()), (std::set<std::string>{"a.txt=a", "sub/", "sub/b.txt=b"}));
    EXPECT_FALSE(exists(".dialog"));
}

TEST_F(CacheCopyTest, FailedFilesAreLoggedAndTheLatestFailingCopyOwnsTheLog) {
    file("a.txt", "a");
    fs::create_symlink(dir_ / "nowhere", fs::path(source_) / "broken");
    file("z.txt", "z");
    const std::string w = open(source_);
    Run run = copy_with_button(w);
    EXPECT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.boxes, (Boxes{kSomeFailed, kSeeLog}));
    EXPECT_FALSE(exists(w));
    EXPECT_EQ(tree(cache() / "Alice"), (std::set<std::string>{"a.txt=a", "z.txt=z"}));

    std::optional<std::string> first = bytes_of(log());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->ends_with("\r\n")) << *first;
    EXPECT_EQ(first->find('\n'), first->size() - 1) << "one line: " << *first;
    EXPECT_TRUE(first->starts_with("無法移動檔案 " + source_ + "/broken 錯誤: ")) << *first;
    EXPECT_NE(first->find("No such file or directory"), std::string::npos) << *first;

    // A copy without failures leaves the log; one with failures replaces it.
    fs::remove(fs::path(source_) / "broken");
    EXPECT_EQ(copy_with_button(open(source_)).boxes, Boxes{kDone});
    EXPECT_EQ(bytes_of(log()), first);

    fs::create_symlink(dir_ / "nowhere", fs::path(source_) / "gone1");
    fs::create_symlink(dir_ / "nowhere", fs::path(source_) / "gone2");
    EXPECT_EQ(copy_with_button(open(source_)).boxes, (Boxes{kSomeFailed, kSeeLog}));
    const Lines second = log_lines(bytes_of(log()).value_or(""));
    std::set<std::string> named;
    for (const std::string& line : second)
        for (const char* name : {"gone1", "gone2"})
            if (line.starts_with("無法移動檔案 " + source_ + "/" + name + " 錯誤: ")) named.insert(name);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(named.size(), 2u);
}

TEST_F(CacheCopyTest, LogThatCannotBeWrittenIsReported) {
    fs::create_symlink(dir_ / "nowhere", fs::path(source_) / "broken\xff");
    fs::create_directories(dir_ / "logs");
    put(log(), "old\r\n");

    // The character set cannot carry the failure line: the old log stays.
    EXPECT_EQ(copy_directly(source_).boxes,
              (Boxes{kSomeFailed, {"錯誤", "儲存日誌失敗! 'UTF-8' cannot represent the byte 0xFF"}}));
    EXPECT_FALSE(exists(".dialog"));
    EXPECT_EQ(bytes_of(log()), "old\r\n");

    // No logs folder can be made: the copy ends after the first box, the dialog stays.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    fs::remove_all(dir_ / "logs");
    put(dir_ / "logs", "a file");
    EXPECT_EQ(copy_directly(source_).boxes, Boxes{kSomeFailed});
    EXPECT_TRUE(exists(".dialog"));
}

TEST_F(CacheCopyTest, LogUnderAPlainAsciiLocaleIsWrittenInUtf8) {
    fs::create_symlink(dir_ / "nowhere", fs::path(source_) / "broken");
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(copy_directly(source_).boxes, (Boxes{kSomeFailed, kSeeLog}));
    const Lines lines = log_lines(bytes_of(log()).value_or(""));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("無法移動檔案 " + source_ + "/broken 錯誤: ")) << lines[0];
}

TEST_F(CacheCopyTest, FolderNamedPastTheBasicPlaneIsCopiedUnderItsOwnName) {
    const std::string name = "\xF0\x9F\x93\x9A書";  // U+1F4DA
    source_ = (dir_ / "books" / name).string();
    file("\xF0\x9F\x93\x9A.txt", "a");
    Run run = copy_with_button(open(source_));
    EXPECT_EQ(run.boxes, Boxes{kDone});
    EXPECT_EQ(run.lines, Lines{status("\xF0\x9F\x93\x9A.txt")});
    EXPECT_EQ(tree(cache()), (std::set<std::string>{name + "/", name + "/\xF0\x9F\x93\x9A.txt=a"}));
}

// The chooser lists a Big5 name as its characters; the copy must find the
// folder the file system holds, and show and log its names as they read.
TEST_F(CacheCopyTest, FolderChosenUnderABig5LocaleIsTheFolderOfThatSpelling) {
    if (!std::setlocale(LC_CTYPE, "zh_TW.BIG5")) GTEST_SKIP() << "no zh_TW.BIG5 locale (localedef, LOCPATH)";
    const std::string big5_book = "\xae\xd1", big5_none = "\xb5L";  // 書, 無
    source_ = (dir_ / "books" / big5_book).string();
    file(big5_none + ".txt", "a");
    fs::create_symlink(dir_ / "nowhere", fs::path(source_) / big5_none);

    Run run = copy_with_button(open((dir_ / "books" / "書").string()));
    EXPECT_EQ(run.boxes, (Boxes{kSomeFailed, kSeeLog}));
    const std::string shown = (dir_ / "books" / "書").string();
    EXPECT_EQ(std::set<std::string>(run.lines.begin(), run.lines.end()),
              (std::set<std::string>{"拷貝" + shown + "/無.txt...", "拷貝" + shown + "/無..."}));
    EXPECT_EQ(tree(cache()), (std::set<std::string>{big5_book + "/", big5_book + "/" + big5_none + ".txt=a"}));
    const Lines lines = log_lines(bytes_of(log()).value_or(""));
    ASSERT_EQ(lines.size(), 1u);
    const std::string big5_cannot_move = "\xb5L\xaak\xb2\xbe\xb0\xca\xc0\xc9\xae\xd7 ";  // 無法移動檔案
    EXPECT_TRUE(lines[0].starts_with(big5_cannot_move + source_ + "/" + big5_none + " ")) << lines[0];
}

TEST_F(CacheCopyTest, SourceHoldingTheCacheIsCopiedWithoutIt) {
    // The working folder itself: it holds the cache (with an earlier copy)
    // and the link to the assets folder.
    fs::create_directories(cache() / "Earlier");
    put(cache() / "Earlier" / "e.txt", "e");
    put(dir_ / "book.txt", "book");
    fs::remove_all(dir_ / "books");
    fs::remove_all(dir_ / "reports");
    Run run = copy_with_button(open(dir_.string()));
    EXPECT_EQ(run.boxes, Boxes{kDone});
    EXPECT_EQ(run.lines, Lines{"拷貝" + dir_.string() + "/book.txt..."});
    const std::string name = dir_.path().filename().string();
    EXPECT_EQ(tree(cache()), (std::set<std::string>{"Earlier/", "Earlier/e.txt=e", name + "/", name + "/book.txt=book"}));

    // A folder of the cache is its own copy: no file is copied onto itself.
    run = copy_with_button(open((cache() / "Earlier").string()));
    EXPECT_EQ(run.boxes, (Boxes{kSomeFailed, kSeeLog}));
    EXPECT_EQ(bytes_of(cache() / "Earlier" / "e.txt"), "e");
}

TEST_F(CacheCopyTest, OneCopyRunsAtATimeAndAnEndedCopyFreesTheButton) {
    file("a.txt", "a");
    file("sub/b.txt", "b");
    // A second press while the first copy runs starts nothing.
    Run run = copy_with_button(open(source_), 2);
    EXPECT_EQ(run.lines, (Lines{status("a.txt"), status("sub/b.txt")}));
    EXPECT_EQ(run.boxes, Boxes{kDone});

    // A copy that cannot make a folder ends there without a box; the dialog
    // stays with its last status, and its button starts the next copy.
    fs::remove_all(cache() / "Alice" / "sub");
    put(cache() / "Alice" / "sub", "in the way");
    const std::string w = open(source_);
    run = copy_with_button(w);
    EXPECT_EQ(run.lines, Lines{status("a.txt")});
    EXPECT_EQ(run.boxes, Boxes{});
    EXPECT_TRUE(exists(w));
    EXPECT_EQ(status_labels(w), Lines{status("a.txt")});

    fs::remove(cache() / "Alice" / "sub");
    run = copy_with_button(w);
    EXPECT_EQ(run.lines, (Lines{status("a.txt"), status("sub/b.txt")}));
    EXPECT_EQ(run.boxes, Boxes{kDone});
    EXPECT_FALSE(exists(w));
    EXPECT_EQ(bytes_of(cache() / "Alice" / "sub" / "b.txt"), "b");
}

TEST_F(CacheCopyTest, TheStatusLineShowsOneTextAFrameAndACopyEndedEarlyLeavesItsLastFile) {
    // While the time stands still the status line shows only its first frame,
    // until the copy ends at a folder it cannot make.
    auto clock = std::make_shared<TestClock>();
    clock->still = true;
    app().pacing_clock = clock;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) file(name, name);
    file("sub/f.txt", "f");
    fs::create_directories(cache() / "Alice");
    put(cache() / "Alice" / "sub", "in the way");
    const std::string w = open(source_);
    // Every text the status line was given, in order.
    Lines shown;
    const std::string count_text = tcl().command(tk::with_args([&](const tk::CallArgs& args) {
        std::vector<tk::Obj> words = args[1].elements();
        if (words.size() == 4 && words[1].str() == "configure" && words[2].str() == "-text") shown.push_back(words[3].str());
    }));
    const std::string watch_label = tcl().command(tk::with_args([&](const tk::CallArgs& args) {
        tcl()("trace", "add", "execution", args.str(3), "leave", count_text);
    }));
    tcl()("trace", "add", "execution", "label", "leave", watch_label);
    Run run = copy_with_button(w);
    tcl()("trace", "remove", "execution", "label", "leave", watch_label);

    ASSERT_EQ(run.lines.size(), 5u);
    EXPECT_EQ(run.boxes, Boxes{});
    EXPECT_TRUE(pump_until([&] { return status_labels(w) == Lines{run.lines.back()}; }))
        << "the status line shows " << (status_labels(w).empty() ? "nothing" : status_labels(w).back());
    // The first frame, and the last file once the copy has ended (one text
    // when the first frame came late enough to carry the last file).
    EXPECT_LE(shown.size(), 2u);
    EXPECT_EQ(shown.back(), run.lines.back());
}

TEST_F(CacheCopyTest, ClosingTheDialogMidCopyFailsTheRestAndWritesNoLog) {
    file("a.txt", "a");
    file("d1/b.txt", "b");
    file("d1/d2/c.txt", "c");
    auto clock = std::make_shared<TestClock>();
    app().pacing_clock = clock;
    const std::string w = open(source_);
    // The user closes the dialog once it shows the first file. The worker's
    // look at the clock for the second file closes it, on the UI thread, once
    // the label shows the first: the worker is done with that file then, and
    // a close between its showing and its copy would fail it too.
    auto shown = std::make_shared<Signal>();
    clock->on_look = [shown, w](int look) {
        if (look != 2) return;
        EXPECT_TRUE(shown->wait()) << "the first file was not shown";
        tk::UiThread::call([&] { tk::UiThread::interp()("destroy", w); });
    };
    const std::string first_shown = tcl().command(tk::with_args([&](const tk::CallArgs& args) {
        if (args.str(1).find("a.txt") != std::string::npos) shown->set();
    }));
    // Told of each new label with its path (the command's result).
    const std::string watch_label = tcl().command(tk::with_args([&](const tk::CallArgs& args) {
        tcl()("trace", "add", "execution", args.str(3), "leave", first_shown);
    }));
    tcl()("trace", "add", "execution", "label", "leave", watch_label);
    Run run = copy_with_button(w);
    tcl()("trace", "remove", "execution", "label", "leave", watch_label);

    EXPECT_EQ(run.lines, Lines{status("a.txt")});
    EXPECT_EQ(run.boxes, Boxes{kSomeFailed});
    EXPECT_EQ(tree(cache() / "Alice"), (std::set<std::string>{"a.txt=a", "d1/", "d1/d2/"}));
    EXPECT_FALSE(fs::exists(log()));
}

}  // namespace
}  // namespace vantrel::testing
