// How a stored command path becomes a program and its arguments.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "books/book_launch.h"
#include "platform/process.h"

namespace vantrel::launch {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Blanks split outside quotes, and a quote may open or close mid-argument. Backslashes are literal
// unless a quote follows: 2n then a quote give n backslashes and toggle quoting, while 2n+1 give n
// and a literal quote. For example a\\\"b gives a\"b, and a\\\\"b c" gives a\\b c. A doubled quote
// inside quotes is literal, and shell characters are plain text.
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
    for (const Case& c : cases) EXPECT_EQ(split_arguments(c.text), c.args) << c.text;
}

// Each test gets a fresh mkdtemp folder and may change PATH. TearDown restores PATH (an unset one
// comes back as empty) and deletes the folder.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vantrel-cmdline-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        const char* path = std::getenv("PATH");
        old_path_ = path ? path : "";
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // Creates any missing parent folders, writes a one-line script, sets mode 0755 or 0644, and
    // returns the full path.
    std::string file(const std::string& relative, bool executable) {
        fs::path p = dir_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "#!/bin/true\n";
        ::chmod(p.c_str(), executable ? 0755 : 0644);
        return p.string();
    }
    fs::path dir_;
    std::string old_path_;
};

// The program is the shortest blank-separated prefix that names a program, so "a/run" beats the
// existing "a/run x/tool". A leading quoted path is taken even when text follows the closing
// quote, and that text becomes its own argument. A bare name resolves through PATH while argv[0]
// keeps the bare name. An existing non-executable file is still taken whole, whereas a path naming
// nothing splits at its first blank. Empty text gives an empty program and argv.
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

// With PATH pointing nowhere, an executable in the current folder is not found by bare name by
// either function; both leave program empty.
TEST_F(CommandLine, BareNameNotOnPathIsNeverTakenFromTheCurrentFolder) {
    file("here/tool", true);
    const fs::path old = fs::current_path();
    fs::current_path(dir_ / "here");
    ::setenv("PATH", "/nonexistent", 1);
    Command got = parse_command_line("tool arg");
    Command whole = program_only("tool");
    // Restored before TearDown deletes dir_, so the process is not left inside a removed folder.
    fs::current_path(old);
    EXPECT_EQ(got.program, "");
    EXPECT_EQ(whole.program, "");
}

// program_only never splits, so text with arguments stays one name and one argv entry even though
// no file has that name.
TEST_F(CommandLine, ProgramOnlyTakesTheWholeText) {
    const std::string spaced = file("my books/reader app", true);
    const std::string prog = file("bin/prog", true);
    EXPECT_EQ(program_only(spaced).program, spaced);
    EXPECT_EQ(program_only(spaced).argv, Args{spaced});
    // Arguments are part of the name, which names nothing.
    EXPECT_EQ(program_only(prog + " -a").program, prog + " -a");
    EXPECT_EQ(program_only(prog + " -a").argv, Args{prog + " -a"});
}

// start_detached throws std::system_error, which describe() renders as "[Errno N] text". An empty
// or missing path gives 2; a non-executable file or a folder gives 13.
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
            // Reached only when no exception was thrown.
            ADD_FAILURE() << c.program << " started";
        } catch (const std::system_error& e) {
            EXPECT_EQ(describe(e), c.text) << c.program;
        }
    }
}

}  // namespace
}  // namespace vantrel::launch
