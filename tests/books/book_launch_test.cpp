// How a stored command path becomes a program and its arguments, and books
// started through both ways in, with the probe as the book.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

#include "books/book_launch.h"
#include "books_fixture.h"
#include "platform/process.h"
#include "support/gui_harness.h"
#include "support/temp_folder.h"

namespace vantrel::launch {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Each case pairs a text with the words split_arguments must give. Blanks separate words only
// outside quotes, and quotes group words and then vanish. Backslashes count only before a quote:
// in a\\\"b the three backslashes give one backslash and a literal quote, so the word is a\"b,
// while four before a quote give two backslashes and open quoting. Inside quotes a doubled quote
// gives one quote. Shell characters such as ; $( ` | stay plain word text.
TEST(SplitArguments, FollowsTheWindowsRules) {
    struct Case {
        const char* text;
        Args args;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {" a  b\tc ", {"a", "b", "c"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(x"a b"y)", {"xa by"}},
        {R"("")", {""}},
        {R"(a\\b d"e f"g h)", {R"(a\\b)", "de fg", "h"}},
        {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        {R"(\"a\")", {R"("a")"}},
        {R"("a""b")", {R"(a"b)"}},
        {R"(; touch X)", {";", "touch", "X"}},
        {R"($(touch X) `touch X` | touch X)", {"$(touch", "X)", "`touch", "X`", "|", "touch", "X"}},
    };
    // The text is streamed into each failure, so a failing case names its own input.
    for (const Case& c : cases) EXPECT_EQ(split_arguments(c.text), c.args) << c.text;
}

// The tests overwrite PATH with setenv, so SetUp saves the value it found and TearDown puts it
// back; a PATH that was unset comes back as an empty string.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        old_path_ = path ? path : "";
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
    }
    // Writes a one-line script starting with #!/bin/true under dir_, creating its folders. It gets
    // mode 0755 when executable, otherwise 0644, so a case can tell a runnable program from a
    // plain document. Returns the full path.
    std::string file(const std::string& relative, bool executable) {
        fs::path p = dir_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "#!/bin/true\n";
        ::chmod(p.c_str(), executable ? 0755 : 0644);
        return p.string();
    }
    vantrel::testing::TempFolder dir_{"vantrel-cmdline"};
    std::string old_path_;
};

// The fixture files let one text be read several ways. "a/run x/tool" names both dir_/a/run and
// the file dir_/a/run x/tool, and the expected program is dir_/a/run with "x/tool" as its
// argument. For the bare name "prog" the program is resolved to its full path while argv[0] stays
// "prog".
TEST_F(CommandLine, FindsTheProgramAtTheStartOfTheText) {
    const std::string prog = file("bin/prog", true);
    const std::string spaced = file("my books/reader app", true);
    const std::string shorter = file("a/run", true);
    file("a/run x/tool", true);
    const std::string doc = file("docs/book one.pdf", false);
    ::setenv("PATH", (dir_ / "bin").c_str(), 1);
    struct Case {
        std::string text;
        std::string program;
        Args argv;
    } cases[] = {
        {prog, prog, {prog}},
        {prog + " -a \"b c\"", prog, {prog, "-a", "b c"}},
        {spaced, spaced, {spaced}},
        {spaced + " --page 3", spaced, {spaced, "--page", "3"}},
        // A shorter blank-separated prefix that names a program wins.
        {shorter + " x/tool", shorter, {shorter, "x/tool"}},
        {"\"" + spaced + "\" \"q r\"", spaced, {spaced, "q r"}},
        {"\"" + spaced + "\"tail", spaced, {spaced, "tail"}},
        // A bare name is looked up on PATH.
        {"prog one", prog, {"prog", "one"}},
        // Nothing runnable: a path is still handed over, so the system names the failure.
        {doc, doc, {doc}},
        {"/no/such/file arg", "/no/such/file", {"/no/such/file", "arg"}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        Command got = parse_command_line(c.text);
        EXPECT_EQ(got.program, c.program) << c.text;
        EXPECT_EQ(got.argv, c.argv) << c.text;
    }
}

// tool is executable in the current folder, but PATH names only a missing folder. Both parsers
// must therefore give an empty program rather than ./tool.
TEST_F(CommandLine, BareNameNotOnPathIsNeverTakenFromTheCurrentFolder) {
    file("here/tool", true);
    fs::current_path(dir_ / "here");  // dir_ takes the process back out when it ends
    ::setenv("PATH", "/nonexistent", 1);
    Command got = parse_command_line("tool arg");
    Command whole = program_only("tool");
    EXPECT_EQ(got.program, "");
    EXPECT_EQ(whole.program, "");
}

// program_only never splits, so a trailing " -a" stays inside the one-element argv.
TEST_F(CommandLine, ProgramOnlyTakesTheWholeText) {
    const std::string spaced = file("my books/reader app", true);
    const std::string prog = file("bin/prog", true);
    EXPECT_EQ(program_only(spaced).program, spaced);
    EXPECT_EQ(program_only(spaced).argv, Args{spaced});
    // Arguments are part of the name, which names nothing.
    EXPECT_EQ(program_only(prog + " -a").program, prog + " -a");
    EXPECT_EQ(program_only(prog + " -a").argv, Args{prog + " -a"});
}

// start_detached must throw std::system_error, and describe must format it as "[Errno N] text". An
// empty name and a missing path give ENOENT. A file without execute permission and a folder both
// give EACCES.
TEST_F(CommandLine, SpawnReportsTheSystemsErrorText) {
    struct Case {
        std::string program;
        std::string text;
    } cases[] = {
        {"", "[Errno 2] No such file or directory"},
        {"/no/such/file", "[Errno 2] No such file or directory"},
        {file("book.pdf", false), "[Errno 13] Permission denied"},
        {dir_.string(), "[Errno 13] Permission denied"},
    };
    for (const Case& c : cases) {
        try {
            platform::start_detached(c.program, {c.program});
            ADD_FAILURE() << c.program << " started";
        } catch (const std::system_error& e) {
            EXPECT_EQ(describe(e), c.text) << c.program;
        }
    }
}

}  // namespace
}  // namespace vantrel::launch

// The test environment is handed unchanged to the helper spawned in BookOutlivesItsLauncher.
extern char** environ;

namespace vantrel::testing {
namespace {

using Args = std::vector<std::string>;
using namespace std::chrono_literals;

const std::string kNoSuchFile = "[Errno 2] No such file or directory";

std::string execute_failure(const std::string& why, const std::string& path) {
    return "指定的電子書/程式無法打開，錯誤代碼:\n" + why + "\n執行檔案路徑: " + path;
}
// Builds the expected box text for a failure of app().open_book.
std::string open_failure(const std::string& name, const std::string& why) {
    return "無法開啟電子書 " + name + " \n 未知錯誤: " + why;
}

// Every test gets a copy of the probe at dir_/bin/probe. The main window is mapped, and focus is
// forced onto a second toplevel, .other, so a test can see which window gets the focus back after
// a failure box.
class LaunchTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        plain_ = probe_at("bin/probe");
        tcl()("wm", "deiconify", window().window);
        tcl()("toplevel", ".other");
        tcl()("update");
        tcl()("focus", "-force", ".other");
    }
    std::string plain_;
};

// execute_book splits the text into a program and its arguments, while open_book takes the whole
// text as one program. The text with arguments therefore runs under the first and fails under the
// second, and the empty text fails under both. Only execute_book writes to the console.
TEST_F(LaunchTest, WholeCommandLineAndSingleProgramCompare) {
    const std::string spaced = probe_at("my books/the probe");
    struct Case {
        std::string text;
        std::optional<Args> execute_book;  // nullopt: fails
        std::optional<Args> open_book;
    } cases[] = {
        {plain_, Args{plain_}, Args{plain_}},
        {spaced, Args{spaced}, Args{spaced}},
        {plain_ + " --page 3 \"two words\"", Args{plain_, "--page", "3", "two words"}, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    // Created before the loop, so it records every box in order: per case, the execute_book box
    // first and then the open_book box.
    BoxAnswerer answerer;
    std::vector<std::string> expected_boxes;
    for (const Case& c : cases) {
        reports().clear();
        ::testing::internal::CaptureStdout();
        window().execute_book(c.text);
        std::string out = ::testing::internal::GetCapturedStdout();
        if (c.execute_book) {
            EXPECT_EQ(out, "[OpenBook]Exec info : " + c.text + "\n");
            ASSERT_TRUE(reports().wait_for(1)) << c.text;
            EXPECT_EQ(reports().runs().at(0).args, *c.execute_book);
        } else {
            EXPECT_EQ(out, "[OpenBook]Exec info : " + c.text + "\n[err] OpenBook>" +
                               execute_failure(kNoSuchFile, c.text) + "\n");
            expected_boxes.push_back(execute_failure(kNoSuchFile, c.text));
        }

        reports().clear();
        ::testing::internal::CaptureStdout();
        app().open_book(".other", "書名", c.text);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        if (c.open_book) {
            ASSERT_TRUE(reports().wait_for(1)) << c.text;
            EXPECT_EQ(reports().runs().at(0).args, *c.open_book);
        } else {
            expected_boxes.push_back(open_failure("書名", kNoSuchFile));
        }
    }
    std::vector<std::string> shown;
    for (const BoxRecord& box : answerer.boxes()) {
        EXPECT_EQ(box.title, "錯誤");
        EXPECT_EQ(box.icon, "error");
        shown.push_back(box.message);
    }
    EXPECT_EQ(shown, expected_boxes);
}

// stray is deliberately left open and inheritable. The probe must report only descriptors 0, 1 and
// 2, pointing where this process's do. It must also run in its own session, in dir_, and with the
// inherited environment mark.
TEST_F(LaunchTest, BookGetsOurFolderEnvironmentAndStreamsButNoOtherDescriptor) {
    // Not close-on-exec: only the launcher's own care keeps it from the book.
    int stray = ::open("/dev/null", O_RDONLY);
    // A descriptor of 3 or more keeps its absence from run.fds meaningful.
    ASSERT_GE(stray, 3);
    std::vector<std::string> streams;
    for (int fd = 0; fd < 3; ++fd) {
        std::error_code ec;
        // A standard stream that cannot be read back is recorded as an empty string through ec
        // rather than throwing.
        streams.push_back(fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string());
    }
    const fs::path release = dir_ / "release";
    ::setenv("VANTREL_PROBE_HOLD", release.c_str(), 1);
    std::function<void()> starts[] = {
        [&] { window().execute_book(plain_ + " x"); },
        [&] { app().open_book(".other", "書名", plain_); },
    };
    for (auto& start : starts) {
        // The probe keeps running while VANTREL_PROBE_HOLD names a missing file, so removing the
        // file holds the probe until the test writes it again.
        fs::remove(release);
        reports().clear();
        start();
        // Not waited for: the book is still running here.
        ASSERT_TRUE(reports().wait_for(1));
        ProbeRun run = reports().runs().at(0);
        // process_state gives 0 for a process that is gone and 'Z' for a zombie, so the probe must
        // be alive while it is held.
        char state = process_state(run.pid);
        EXPECT_TRUE(state != 0 && state != 'Z') << state;
        EXPECT_EQ(run.fds, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(run.streams, streams);
        EXPECT_TRUE(run.own_session);
        EXPECT_EQ(fs::path(run.cwd), fs::canonical(dir_));
        EXPECT_EQ(run.mark, "inherited environment");
        std::ofstream(release).put('\n');
        // Reaped once it ends: no zombie stays.
        EXPECT_TRUE(eventually([&] { return process_state(run.pid) == 0; })) << process_state(run.pid);
    }
    ::close(stray);
}

// Each tail must reach the probe as literal argv words, proving that no shell interprets the text.
// The open_book call takes "; touch X" as part of the program name, fails with one box, and leaves
// no X or Y in the book's folder.
TEST_F(LaunchTest, ShellMetacharactersReachTheBookAsTheyAre) {
    struct Case {
        std::string tail;
        Args words;
    } cases[] = {
        {"; touch X", {";", "touch", "X"}},
        {"$(touch X)", {"$(touch", "X)"}},
        {"`touch X`", {"`touch", "X`"}},
        {"| touch X", {"|", "touch", "X"}},
        {"&& touch X > Y", {"&&", "touch", "X", ">", "Y"}},
    };
    for (const Case& c : cases) {
        reports().clear();
        window().execute_book(plain_ + " " + c.tail);
        ASSERT_TRUE(reports().wait_for(1)) << c.tail;
        ProbeRun run = reports().runs().at(0);
        Args expected{plain_};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(run.args, expected);
        EXPECT_TRUE(eventually([&] { return process_state(run.pid) == 0; }));
    }
    BoxAnswerer answerer;
    app().open_book(".other", "書名", plain_ + "; touch X");
    EXPECT_EQ(answerer.boxes().size(), 1u);
    EXPECT_FALSE(fs::exists(dir_ / "X"));
    EXPECT_FALSE(fs::exists(dir_ / "Y"));
}

// The missing path fails with ENOENT and the non-executable PDF with EACCES. After an execute_book
// failure the focus returns to the main window; after an open_book failure it returns to the
// window passed in, .other. With the extra true argument, open_book shows no box.
TEST_F(LaunchTest, FailureShowsItsBoxAndGivesTheFocusBack) {
    const std::string doc = (dir_ / "book.pdf").string();
    std::ofstream(doc) << "%PDF-1.4\n";
    struct Case {
        std::string path;
        std::string why;
    } cases[] = {
        {(dir_ / "no such book").string(), kNoSuchFile},
        {doc, "[Errno 13] Permission denied"},
    };
    // One answerer for the whole test: a finished one may still have a look queued.
    BoxAnswerer answerer;
    // Yields the newest box only when exactly one box has appeared since the last success.
    // Otherwise it yields nullopt and leaves seen unchanged, so a missing or extra box fails the
    // next check.
    auto new_box = [&, seen = size_t{0}]() mutable -> std::optional<BoxRecord> {
        auto boxes = answerer.boxes();
        if (boxes.size() != seen + 1) return std::nullopt;
        seen = boxes.size();
        return boxes.back();
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        window().execute_book(c.path);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "[OpenBook]Exec info : " + c.path + "\n[err] OpenBook>" + execute_failure(c.why, c.path) + "\n");
        auto box = new_box();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title, "錯誤");
        EXPECT_EQ(box->message, execute_failure(c.why, c.path));
        EXPECT_EQ(focus(), window().window);

        ::testing::internal::CaptureStdout();
        app().open_book(".other", "三體", c.path);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        box = new_box();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title, "錯誤");
        EXPECT_EQ(box->message, open_failure("三體", c.why));
        EXPECT_EQ(focus(), ".other");

        ::testing::internal::CaptureStdout();
        app().open_book(".other", "三體", c.path, true);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(new_box());
    }
}

// open_book runs on a separate thread while the test thread pumps Tk events. The observer records,
// for each box, whether that thread was still inside open_book, which shows that the call waits
// until the box is answered.
TEST_F(LaunchTest, SchedulerThreadWaitsWhileTheUiThreadShowsTheBox) {
    tcl()("focus", "-force", window().window);
    std::future<void> scheduler;
    std::optional<bool> waiting_while_shown;
    BoxAnswerer answerer;
    answerer.set_observer(
        [&](const BoxRecord&) { waiting_while_shown = scheduler.wait_for(0s) != std::future_status::ready; });
    scheduler = std::async(std::launch::async, [&] { app().open_book(".other", "三體", "/no/such/book"); });
    auto done = [&] { return scheduler.wait_for(0s) == std::future_status::ready; };
    ASSERT_TRUE(pump_until(done));
    scheduler.get();
    EXPECT_EQ(waiting_while_shown, true);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].message, open_failure("三體", kNoSuchFile));
    EXPECT_EQ(focus(), ".other");
}

// The helper starts the probe and exits with status 0 while the probe is held. The probe must then
// still be alive and in its own session.
TEST_F(LaunchTest, BookOutlivesItsLauncher) {
    const fs::path release = dir_ / "release";
    ::setenv("VANTREL_PROBE_HOLD", release.c_str(), 1);
    // VANTREL_LAUNCH_ONCE is the path of the helper binary, fixed when the test is built.
    std::string helper = VANTREL_LAUNCH_ONCE;
    char* argv[] = {helper.data(), plain_.data(), nullptr};
    pid_t launcher = -1;
    ASSERT_EQ(::posix_spawn(&launcher, helper.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(reports().wait_for(1));
    ProbeRun run = reports().runs().at(0);
    char state = process_state(run.pid);
    EXPECT_TRUE(state != 0 && state != 'Z') << state;
    EXPECT_TRUE(run.own_session);
    std::ofstream(release).put('\n');
    // Not our child any more: whoever adopted it reaps it (or leaves the zombie).
    EXPECT_TRUE(eventually([&] { return process_state(run.pid) == 0 || process_state(run.pid) == 'Z'; }));
}

}  // namespace
}  // namespace vantrel::testing
