#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "config_fixture.h"
#include "core/config_file.h"
#include "core/config_reader.h"
#include "core/config_text.h"
#include "core/config_writers.h"
#include "core/errors.h"
#include "platform/imaging.h"
#include "support/text_lines.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ConfigFolder;

TEST(ConfigText, LineEnds) {
    struct Case {
        std::string in, normalized, crlf;
    } cases[] = {
        {"", "", ""},
        {"a", "a", "a"},
        {"a\nb\n", "a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n"},
        {"a\rb\r", "a\nb\n", "a\r\nb\r\n"},
        {"a\r\r\nb\n\rc", "a\n\nb\n\nc", "a\r\n\r\nb\r\n\r\nc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_line_ends(c.in), c.normalized) << ::testing::PrintToString(c.in);
        EXPECT_EQ(to_crlf(c.in), c.crlf) << ::testing::PrintToString(c.in);
    }
}

TEST(TextLines, EachLineEndEndsOneLine) {
    struct Case {
        std::string in;
        std::vector<std::string> lines, ends;
    } cases[] = {
        {"", {}, {}},
        {"a", {"a"}, {""}},
        {"a\n", {"a"}, {"\n"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}, {"\r\n", "\r", "\n", ""}},
        {"\n\n", {"", ""}, {"\n", "\n"}},
        {"a\r\r\nb", {"a", "", "b"}, {"\r", "\r\n", ""}},
        {"a\n\rb", {"a", "", "b"}, {"\n", "\r", ""}},
        {"\r", {""}, {"\r"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines, ends;
        for_each_line(c.in, [&](const TextLine& l) {
            lines.emplace_back(l.text);
            ends.emplace_back(l.end);
        });
        EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(c.in);
        EXPECT_EQ(ends, c.ends) << ::testing::PrintToString(c.in);
        EXPECT_EQ(lines_of(c.in), std::vector<std::string_view>(c.lines.begin(), c.lines.end()));
    }
}

// The configuration reader and lines_of cut random texts into the same
// lines: the schedule lines the reader keeps whole, in order, are exactly
// those among lines_of's.
TEST(TextLines, AgreeWithTheConfigurationReader) {
    std::mt19937 rng(1216);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const char* const ends[] = {"\n", "\r\n", "\r", "\n\r", "\r\r\n", "\n\n"};
    for (int round = 0; round < 500; ++round) {
        std::string text;
        for (size_t k = pick(12); k > 0; --k) {
            if (pick(4) == 0)
                text += "# note";
            else
                text += "AutoOpen>[" + std::string(pick(90), static_cast<char>('a' + pick(26))) + "]";
            text += ends[pick(std::size(ends))];
        }
        if (pick(2) == 0) text += "AutoOpen>[last]";
        std::vector<std::string> expected;
        for (const std::string_view line : lines_of(text))
            if (line.starts_with("AutoOpen")) expected.emplace_back(line);
        ASSERT_EQ(parse_config(text, ConfigStart{std::string("#ffffff"), "#ffb60a"}).auto_open_lines, expected)
            << ::testing::PrintToString(text);
    }
}

TEST(ConfigText, StripRemovesUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b \r\n", "a b"},
        {"\xE3\x80\x80" "SetBackground>\xC2\xA0", "SetBackground>"},        // U+3000, U+00A0
        {"\xE2\x80\x83x\xE2\x80\xA8\xE2\x81\x9F\xC2\x85", "x"},             // U+2003, U+2028, U+205F, U+0085
        {"\xE1\x9A\x80x\xE2\x80\xAF", "x"},                                  // U+1680, U+202F
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                                  // U+200B is not white space
        {"\xEF\xBB\xBFx ", "\xEF\xBB\xBFx"},                                 // nor is a byte-order mark
        {"\x1Cx", "\x1Cx"},                                                  // nor U+001C
        {"\xE3\x80\x81", "\xE3\x80\x81"},                                    // U+3001 is punctuation
    };
    for (const Case& c : cases) EXPECT_EQ(strip_white_space(c.in), c.out) << ::testing::PrintToString(c.in);
}

TEST(ConfigText, EncodingFailureGivesTheOffset) {
    try {
        check_utf8("Add>{書}\xF5");
        FAIL() << "no failure";
    } catch (const ConfigEncodingError& e) {
        EXPECT_NE(std::string(e.what()).find("offset 9"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(check_utf8("\xF0\x9F\x93\x9A\xF4\x8F\xBF\xBF"));  // U+1F4DA, U+10FFFF
    EXPECT_THROW(check_utf8("\xF4\x90\x80\x80"), ConfigEncodingError);
}

TEST(BookLine, RefusesWhatWouldBreakTheFormat) {
    struct Case {
        std::string name, path;
        bool ok;
    } cases[] = {
        {"Novel", "/opt/novel/run.sh", true},
        {"\"Dune\" #1 [a] $b", "C:\\Program Files\\x.exe --flag 'q' $(y)", true},
        {"a>b", "/x", false},
        {"a", "/home/me/~books/x", false},
        {"a\nb", "/x", false},
        {"a", "/x\r", false},
        {"a", "/x>log", false},
        // The reader drops these: the book would come back as another one.
        {"{a}", "/x", false},
        {"a}", "/x", false},
        {"a", "/books/{vol}/run.sh", false},
        {"a", "/books/\"vol\"/run.sh", false},
        // Bytes the reader refuses as UTF-8 would end every later read.
        {"\xFF\xFE", "/x", false},
        {"a", "/books/\xFF\xFE/run", false},
        {"\xED\xA0\xBD\xED\xB3\x9A", "/x", false},  // a surrogate pair
        {"a", "/x\xC0\x80", false},                   // an overlong U+0000
        {"書名 \xF0\x9F\x93\x9A", "/書/\xF0\x9F\x8C\x85.sh", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " | " + c.path);
        EXPECT_EQ(book_line_text_ok(c.name, c.path), c.ok);
        if (!c.ok) {
            EXPECT_THROW(book_line(c.name, c.path), std::invalid_argument);
            continue;
        }
        const std::string line = book_line(c.name, c.path);
        EXPECT_EQ(line, "Add>{" + c.name + "}~{" + c.path + "}");
        // What is written is what the next read gives.
        ConfigValues read = parse_config(line + "\r\n", ConfigStart{}).values;
        EXPECT_EQ(read.book_name_list, std::vector<std::string>{c.name});
        EXPECT_EQ(read.book_executable_list, std::vector<std::string>{c.path});
    }
}

// The config.ini readers over the file reads below them.
class ConfigRead : public ConfigFolder {};

TEST_F(ConfigRead, AMissingFileIsFileNotFound) {
    EXPECT_THROW(read_config_text(globals::config), FileNotFoundError);
}

// Opening a FIFO for reading waits for a writer: the readers must refuse it
// at once. Each read runs in a child, so a reader that waits fails the test
// by the alarm instead of holding the suite.
TEST_F(ConfigRead, AFifoIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(globals::config.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            ::alarm(30);
            try {
                read_config_text(globals::config);
            } catch (const std::system_error&) {
                ::_exit(0);
            }
            ::_exit(1);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string picture = (dir_ / "picture.png").string();
    ASSERT_EQ(::mkfifo(picture.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            ::alarm(30);
            try {
                imaging::resized_pixels(picture, 10, 10, imaging::Filter::bicubic);
            } catch (const imaging::ImageError&) {
                ::_exit(0);
            }
            ::_exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantrel
