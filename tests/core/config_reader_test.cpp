/*
 * Runs parse_config over fixed inputs and compares each result field with hand-written
 * expectations, all from the same start colours. A table test covers lines that are read. Another
 * covers files that must throw, split into encoding and format failures. The rest check that the
 * error text names the line, how start colours and a passed BooksDict come out (also after a
 * failure), the shape of the globals::data template, and how much the book lists reserve.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/config_reader.h"
#include "core/globals.h"

namespace vantrel {
namespace {

using Strings = std::vector<std::string>;
using Opt = std::optional<std::string>;

// Start colours whose values equal the ReadCase defaults, so a case with no colour line expects
// these same values back.
const ConfigStart kStart{std::string("#ffffff"), "#ffb60a"};

// Members after paths default to what kStart yields, so a case spells out fields only up to the
// last one it changes. Because the initialisation is positional, a case that only sets a colour
// must still give std::nullopt for background_path first.
struct ReadCase {
    const char* what;
    std::string file;
    Strings names, paths;
    Opt background_path = std::nullopt;
    Opt background_color = std::string("#ffffff");
    std::string tool_bar_color = "#ffb60a";
    Strings schedule = {};
};

TEST(ConfigReader, LinesToResults) {
    // Braces are dropped from both name and path, and quotes only from the path. Blanks stay, so
    // "Add>{a} ~ {b}" gives "a " and " b". A leading byte-order mark sits before "Add", so the
    // first line matches no key and is skipped.
    const ReadCase cases[] = {
        {"empty file", "", {}, {}},
        {"template only", std::string(globals::data), {}, {}},
        {"book form", "Add>{Novel}~{D:\\Novel.exe}\r\n", {"Novel"}, {"D:\\Novel.exe"}},
        {"indented, commented and lower-case keys are ignored",
         "  Add>{a}~{b}\r\n#Add>{a}~{b}\r\nadd>{a}~{b}\r\n \tSetBackground>{x}\r\n", {}, {}},
        {"no braces", "Add>a~b", {"a"}, {"b"}},
        {"blanks around the tilde stay", "Add>{a} ~ {b}", {"a "}, {" b"}},
        {"quotes stay in the name, leave the path", "Add>{\"a b\"}~{\"/x y/z\"}", {"\"a b\""}, {"/x y/z"}},
        {"a longer key still counts as a book", "Addendum>{a}~{b}", {"a"}, {"b"}},
        {"repeated names are all listed", "Add>{a}~{1}\nAdd>{b}~{2}\nAdd>{a}~{3}\n", {"a", "b", "a"}, {"1", "2", "3"}},
        {"the last colour, picture and tool-bar colour win",
         "SetBackgroundColor>{\"#111111\"}\nSetBackgroundColor>{\"#222222\"}\nSetBackground>{/p/1.png}\n"
         "SetBackground>{/p/2.png}\nSetToolBarColor>{\"#333333\"}\nSetToolBarColor>{\"#444444\"}\n",
         {}, {}, std::string("/p/2.png"), std::string("#222222"), "#444444"},
        {"a colour line is not a picture line", "SetBackgroundColor>{#000000}", {}, {}, std::nullopt,
         std::string("#000000")},
        {"a longer picture key counts", "SetBackgroundImage>{x}", {}, {}, std::string("x")},
        {"trailing blanks of a value stay", "SetToolBarColor>{\"#123456\"}  \r\n", {}, {}, std::nullopt,
         std::string("#ffffff"), "#123456  "},
        {"an empty picture path is present", "SetBackground>", {}, {}, std::string("")},
        {"the template's tool-bar key changes nothing", "SetToolBar>{#000000}\nSetToolBarColorX>{#1}\n", {}, {}},
        {"the option colour feeds no result", "SetMainOptionsColor>{\"#abcdef\"}", {}, {}},
        {"schedule lines are kept whole, in order",
         "AutoOpen>[a]~[1>2>3]\r\nAdd>{a}~{b}\r\nAutoOpen>[b]~[x]  \r\nAutoOpenish\r\n", {"a"}, {"b"},
         std::nullopt, std::string("#ffffff"), "#ffb60a", {"AutoOpen>[a]~[1>2>3]", "AutoOpen>[b]~[x]  ", "AutoOpenish"}},
        {"LF only", "Add>{a}~{b}\nAdd>{c}~{d}\n", {"a", "c"}, {"b", "d"}},
        {"lone CR ends lines too", "Add>{a}~{b}\rAdd>{c}~{d}\r\rAdd>{e}~{f}", {"a", "c", "e"}, {"b", "d", "f"}},
        {"a byte-order mark hides the first line's key", "\xEF\xBB\xBF" "Add>{a}~{b}\r\nAdd>{c}~{d}\r\n", {"c"}, {"d"}},
        {"Han text", "Add>{三體}~{/書/三體.sh}\n", {"三體"}, {"/書/三體.sh"}},
    };
    for (const ReadCase& c : cases) {
        // Labels any failure with the case's description, and EXPECT keeps comparing the other
        // fields after a mismatch.
        SCOPED_TRACE(c.what);
        // No catalogue is passed here, so only the returned ConfigRead is checked.
        ConfigRead read = parse_config(c.file, kStart);
        EXPECT_EQ(read.values.book_name_list, c.names);
        EXPECT_EQ(read.values.book_executable_list, c.paths);
        EXPECT_EQ(read.values.background_path, c.background_path);
        EXPECT_EQ(read.values.background_color, c.background_color);
        EXPECT_EQ(read.values.tool_bar_color, c.tool_bar_color);
        EXPECT_EQ(read.auto_open_lines, c.schedule);
    }
}

// A book line needs exactly one ">" and exactly one "~" after it, and a colour or picture line
// needs exactly one ">". A CR ends a line, so "Add>{a}\r~{b}" leaves "Add>{a}" with no tilde.
TEST(ConfigReader, BadFilesFail) {
    struct Case {
        const char* what;
        std::string file;
        // Picks which exception type the case must throw.
        bool encoding;  // else a format failure
    } cases[] = {
        {"second tilde", "Add>{a}~{b}~{c}", false},
        {"tilde in the path", "Add>{a}~{/home/me/~x}", false},
        {"no tilde", "Add>{a}{b}", false},
        {"second >", "Add>{a}~{b>c}", false},
        {"key alone", "Add>", false},
        {"book key without >", "Add{a}~{b}", false},
        {"a CR inside a book line splits it", "Add>{a}\r~{b}", false},
        {"colour with two >", "SetBackgroundColor>{a>b}", false},
        {"picture without >", "SetBackground", false},
        {"tool-bar colour with two >", "SetToolBarColor>>", false},
        {"option colour with two >", "SetMainOptionsColor>{#1>}", false},
        {"invalid byte", "Add>{a}~{\xFF}", true},
        {"overlong", "# \xC0\xAF", true},
        {"surrogate", "# \xED\xA0\x80", true},
        {"cut short at the end", "# \xE4\xBE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0xFF never starts a sequence, C0 AF is an overlong form, ED A0 80 encodes a surrogate,
        // and E4 BE stops one byte short at the end of the file.
        if (c.encoding)
            EXPECT_THROW(parse_config(c.file, kStart), ConfigEncodingError);
        else
            EXPECT_THROW(parse_config(c.file, kStart), ConfigFormatError);
    }
}

TEST(ConfigReader, FailureNamesTheLine) {
    // The third line has two tildes; lines are counted from 1, and the comment line counts too.
    try {
        parse_config("# one\nAdd>{a}~{b}\nAdd>{x}~{y}~{z}\n", kStart);
        // Reached only if parse_config returned without throwing.
        FAIL() << "no failure";
    } catch (const ConfigFormatError& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
}

TEST(ConfigReader, StartColoursStayWithoutColourLines) {
    // A missing start background stays missing, and the start tool-bar colour comes back untouched
    // when the file sets neither.
    ConfigRead read = parse_config("Add>{a}~{b}", ConfigStart{std::nullopt, "#010203"});
    EXPECT_EQ(read.values.background_color, std::nullopt);
    EXPECT_EQ(read.values.tool_bar_color, "#010203");
    // The option colour is reported only in main_options_color, not among values.
    read = parse_config("SetMainOptionsColor>{\"#abcdef\"}", kStart);
    EXPECT_EQ(read.main_options_color, "#abcdef");
}

// "old" was stored before the read and stays first. The repeated "a" keeps its first slot but
// takes the path of its last line, "3"; "b" follows in order of first appearance.
TEST(ConfigReader, CatalogueKeepsFirstPositionAndLastPath) {
    BooksDict books;
    books.set("old", BookInfo{"/old"});
    parse_config("Add>{a}~{1}\nAdd>{b}~{2}\nAdd>{a}~{3}\n", kStart, &books);
    std::vector<BooksDict::Entry> expected{{"old", {"/old"}}, {"a", {"3"}}, {"b", {"2"}}};
    EXPECT_EQ(std::vector<BooksDict::Entry>(books.begin(), books.end()), expected);
}

// The same catalogue is reused across all three reads.
TEST(ConfigReader, CatalogueAfterAFailure) {
    // A bad line of any kind is found before any book is stored...
    BooksDict books;
    EXPECT_THROW(parse_config("Add>{a}~{1}\nSetBackground>{x>y}\n", kStart, &books), ConfigFormatError);
    EXPECT_TRUE(books.empty());
    // The invalid byte comes after a valid book, yet nothing is stored.
    EXPECT_THROW(parse_config("Add>{a}~{1}\n\xFF", kStart, &books), ConfigEncodingError);
    EXPECT_TRUE(books.empty());
    // ...while a bad book value comes after the books before it.
    EXPECT_THROW(parse_config("Add>{a}~{1}\nAdd>{b}\nAdd>{c}~{3}\n", kStart, &books), ConfigFormatError);
    std::vector<BooksDict::Entry> expected{{"a", {"1"}}};
    EXPECT_EQ(std::vector<BooksDict::Entry>(books.begin(), books.end()), expected);
}

// The template must split cleanly on CRLF with no bare trailing text; the ASSERT_NE stops the loop
// otherwise. Every line is empty or a comment, which is why the "template only" case reads no
// results.
TEST(ConfigTemplate, EighteenCommentOrEmptyLinesWithCrLf) {
    std::string_view data = globals::data;
    ASSERT_TRUE(data.ends_with("\r\n"));
    std::vector<std::string_view> lines;
    for (size_t pos = 0; pos < data.size();) {
        size_t end = data.find("\r\n", pos);
        ASSERT_NE(end, std::string_view::npos);
        lines.push_back(data.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_EQ(lines.size(), 18u);
    for (std::string_view line : lines) {
        EXPECT_TRUE(line.empty() || line.starts_with('#')) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << line;
    }
    // Fixed lines pin the layout: a header, an empty fourth line, the SetToolBar example, and a
    // closing rule of 38 "=".
    EXPECT_EQ(lines[0], "###Vantrel專用設定檔###");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[12], "# SetToolBar>{HTML顏色}");
    EXPECT_EQ(lines[17], "# " + std::string(38, '='));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// The book lists are sized by the book lines found, not by every line: a
// file of other lines reserves next to nothing. Both sizes take the sampled
// estimate (over 128 KiB) and the exact count.
TEST(ConfigReader, BookListsReserveByTheBookLinesFound) {
    // The empty lines take 400,000 bytes, above the 128 KiB sampling threshold. The 1000 comments
    // take 17 bytes each, 17,000 bytes, so they go through the exact count.
    std::string empty_lines, comments;
    for (int i = 0; i < 200000; ++i) empty_lines += "\r\n";
    for (int i = 0; i < 1000; ++i) comments += "# a comment line\n";
    struct Case {
        const char* what;
        std::string file;
        size_t books;
    } cases[] = {
        {"400 kB of empty lines", empty_lines, 0},
        {"empty lines and two books", "Add>{a}~{b}\r\n" + empty_lines + "Add>{c}~{d}\r\n", 2},
        {"comments and a book", comments + "Add>{a}~{b}\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigRead read = parse_config(c.file, kStart);
        EXPECT_EQ(read.values.book_name_list.size(), c.books);
        // A capacity of 64 or less shows the lists were sized from book lines, not from the
        // 200,000 or 1000 lines in the file.
        EXPECT_LE(read.values.book_name_list.capacity(), 64u);
        EXPECT_LE(read.values.book_executable_list.capacity(), 64u);
    }
}

}  // namespace
}  // namespace vantrel
