/*
 * These tests cover the command line parser through one helper. It prepends the program path, runs
 * parse_arguments with standard output and standard error captured, and turns an ExitRequest into
 * a status. A parse that returns normally leaves status at -1 and keeps the arguments. The cases
 * check switches and unambiguous prefixes, the exact help text with status 0, and usage errors on
 * standard error with status 2. They also check the order rules: help acts where it stands,
 * unknown words are reported only after the last word, and a switch given a value is refused at
 * once.
 */
#include <gtest/gtest.h>

#include "core/command_line.h"
#include "core/errors.h"

namespace vantrel {
namespace {

struct Outcome {
    // args is only filled when parse_arguments returns; after an ExitRequest it keeps its
    // defaults.
    int status = -1;  // -1: parsed
    Arguments args;
    std::string out, err;
};

Outcome parse(std::vector<std::string> words) {
    // parse_arguments takes the whole argument vector, program path first, so cases list only the
    // words after it.
    words.insert(words.begin(), "/opt/books/vantrel");
    Outcome o;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
        o.args = parse_arguments(words);
    } catch (const ExitRequest& r) {
        o.status = r.status;
    }
    // Read after the try block so the captures end whether parsing returned or asked to exit.
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    return o;
}

// "--b" and "--back" can only mean "--background", and "--no" only "--no-background", so they are
// accepted. Switches are independent flags: both background switches can be set together, a repeat
// changes nothing, and none prints anything.
TEST(CommandLine, SwitchesAndUnambiguousPrefixes) {
    struct Case {
        std::vector<std::string> words;
        bool no_background, background, debug_mode;
    } cases[] = {
        {{}, false, false, false},
        {{"--no-background"}, true, false, false},
        {{"--background"}, false, true, false},
        {{"--back"}, false, true, false},
        {{"--b"}, false, true, false},
        {{"--no"}, true, false, false},
        {{"--debug"}, false, false, true},
        {{"--background", "--no-background"}, true, true, false},
        {{"--background", "--background"}, false, true, false},
    };
    for (const Case& c : cases) {
        Outcome o = parse(c.words);
        SCOPED_TRACE(::testing::PrintToString(c.words));
        EXPECT_EQ(o.status, -1);
        EXPECT_EQ(o.args.no_background, c.no_background);
        EXPECT_EQ(o.args.background, c.background);
        EXPECT_EQ(o.args.debug_mode, c.debug_mode);
        EXPECT_EQ(o.out + o.err, "");
    }
}

TEST(CommandLine, HelpGoesToStandardOutputWithStatusZero) {
    // "--he" is accepted as an unambiguous prefix of "--help".
    for (const char* flag : {"-h", "--help", "--he"}) {
        Outcome o = parse({flag});
        EXPECT_EQ(o.status, 0) << flag;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out,
                  "usage: vantrel [-h] [--no-background] [--background] [--debug-mode]\n"
                  "\n範例程式\n\noptions:\n"
                  "  -h, --help       show this help message and exit\n"
                  "  --no-background  啟動時不連帶打開背景程式\n"
                  "  --background     啟動時不繪製圖型界面僅打開背景程式\n"
                  "  --debug-mode     以DebUG模式啟動\n");
    }
}

TEST(CommandLine, UsageErrorsGoToStandardErrorWithStatusTwo) {
    struct Case {
        std::vector<std::string> words;
        std::string named;
    } cases[] = {
        {{"--nope"}, "--nope"},
        {{"stray"}, "stray"},
        {{"--background", "stray", "more"}, "stray more"},
        {{"-x"}, "-x"},
        {{"--background=1"}, "--background=1"},
    };
    for (const Case& c : cases) {
        Outcome o = parse(c.words);
        EXPECT_EQ(o.status, 2) << c.named;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "usage: vantrel [-h] [--no-background] [--background] [--debug-mode]\n"
                         "vantrel: error: unrecognized arguments: " + c.named + "\n");
    }
}

// Help is acted on where it stands; words that are no option are told only
// after the last word; a switch given a value is refused at once.
TEST(CommandLine, HelpWhereItStandsUnknownWordsAtTheEnd) {
    const std::string usage = "usage: vantrel [-h] [--no-background] [--background] [--debug-mode]\n";
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string refused;  // the words named in the usage error
    } cases[] = {
        {{"--bogus", "-h"}, 0, ""},
        {{"stray", "--help"}, 0, ""},
        {{"-x", "stray", "--he"}, 0, ""},
        {{"--background", "--bogus", "--no-background", "-h", "later"}, 0, ""},
        {{"-hx"}, 2, "-hx"},
        {{"-hx", "--help"}, 2, "-hx"},
        {{"--help=1"}, 2, "--help=1"},
        {{"--background=1", "-h"}, 2, "--background=1"},
        {{"-xh"}, 2, "-xh"},
        {{"--bogus", "stray"}, 2, "--bogus stray"},
        {{"--", "-h"}, 2, "-h"},
        {{"-"}, 2, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        Outcome o = parse(c.words);
        EXPECT_EQ(o.status, c.status);
        if (c.status == 0) {
            EXPECT_TRUE(o.out.starts_with(usage + "\n範例程式\n")) << o.out;
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, usage + "vantrel: error: unrecognized arguments: " + c.refused + "\n");
        }
    }
}

}  // namespace
}  // namespace vantrel
