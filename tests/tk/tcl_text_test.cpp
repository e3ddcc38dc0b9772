// Text between UTF-8 and Tcl's own form: characters past U+FFFF and U+0000,
// through the conversion itself and through the toolkit's widgets and values.

#include "tk/tcl_text.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/gui_harness.h"
#include "support/temp_folder.h"
#include "tk/error.h"

namespace vantrel::testing {
namespace {

const std::string kPad(20, 'p');  // long enough for the word-at-a-time scans
const std::string kNul("a\0b", 3);

struct Forms {
    std::string utf8, tcl;
};
// The same text in both forms.
const Forms kSameText[] = {
    {"plain", "plain"},
    {"書名 \xF0\x9F\x93\x9A", "書名 \xED\xA0\xBD\xED\xB3\x9A"},              // U+1F4DA
    {"\xF0\xA0\xAE\xB7野家", "\xED\xA1\x82\xED\xBE\xB7野家"},                // U+20BB7, plane 2
    {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xED\xA0\x80\xED\xB0\x80\xED\xAF\xBF\xED\xBF\xBF"},  // first and last
    {kNul, "a\xC0\x80" "b"},
    {kPad + "\xF0\x9F\x8C\x85.jpg" + kPad, kPad + "\xED\xA0\xBC\xED\xBC\x85.jpg" + kPad},  // U+1F305
    {"\xED\x95\x9C", "\xED\x95\x9C"},  // Hangul starts with ED too
};

TEST(TclTextTest, BothFormsOfTheSameTextConvertIntoEachOther) {
    for (const Forms& f : kSameText) {
        SCOPED_TRACE(::testing::PrintToString(f.utf8));
        EXPECT_EQ(tk::tcl_from_utf8(f.utf8), f.tcl);
        EXPECT_EQ(tk::utf8_from_tcl(f.tcl), f.utf8);
        // The quick checks never pass over a text that needs converting.
        if (f.utf8 != f.tcl) {
            EXPECT_TRUE(tk::tcl_form_differs(f.utf8));
            EXPECT_TRUE(tk::utf8_form_differs(f.tcl));
        }
    }
    for (const std::string& same : {std::string("plain"), kPad + "書名" + kPad + "é"}) {
        EXPECT_FALSE(tk::tcl_form_differs(same));
        EXPECT_FALSE(tk::utf8_form_differs(same));
    }
}

TEST(TclTextTest, BytesThatAreNoCharacterOfTheOtherFormPassUnchanged) {
    const std::string from_tcl[] = {
        "lone high \xED\xA0\xBD" "x", "lone low \xED\xB3\x9A", "low first \xED\xB3\x9A\xED\xA0\xBD",
        "cut pair \xED\xA0\xBD\xED\xB3", "stray \xFF\xFE", "C0 at the end \xC0", "C0 then \xC0\x81",
        "already UTF-8 \xF0\x9F\x93\x9A",
    };
    for (const std::string& s : from_tcl) EXPECT_EQ(tk::utf8_from_tcl(s), s) << ::testing::PrintToString(s);
    const std::string from_utf8[] = {
        "overlong \xF0\x80\x80\x80", "past U+10FFFF \xF4\x90\x80\x80", "cut short \xF0\x9F\x93", "no lead \xF5\x80\x80\x80",
        "stray \xFF", "a surrogate stays \xED\xA0\xBD",
    };
    for (const std::string& s : from_utf8) EXPECT_EQ(tk::tcl_from_utf8(s), s) << ::testing::PrintToString(s);
}

class TclTextRoundTripTest : public GuiTest {};

// Each way a text goes into Tcl and comes back out as the program reads it.
TEST_F(TclTextRoundTripTest, TextComesBackAsItWentInThroughValuesAndWidgets) {
    const std::string texts[] = {"書名 \xF0\x9F\x93\x9A", "\xF0\xA0\xAE\xB7野家", kNul, "\xF0\x9F\x8C\x85.jpg"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        tk::Interp& t = tcl();
        // Tcl's string commands rebuild the text from its characters.
        EXPECT_EQ(t("string", "range", text, 0, "end").str(), text);
        EXPECT_EQ(t("string", "equal", text, t("string", "range", text, 0, "end")).str(), "1");
        t.set_var("v", text);
        t("append", "v", "");
        EXPECT_EQ(t.var("v").str(), text);
        try {
            t("error", t("string", "range", text, 0, "end"));
            ADD_FAILURE() << "no error";
        } catch (const tk::TclError& e) {
            // An exception's message ends at its first U+0000.
            EXPECT_EQ(std::string(e.what()), text.substr(0, text.find('\0')));
        }
        std::string seen;
        const std::string cmd = t.command(tk::with_args([&](const tk::CallArgs& args) { seen = args.str(1); }));
        t(cmd, t("string", "range", text, 0, "end"));
        EXPECT_EQ(seen, text);

        const std::string list = t.new_window_path(".", "list");
        t("listbox", list);
        t(list, "insert", "end", text);
        EXPECT_EQ(t(list, "get", 0).str(), text);
        const std::string entry = t.new_window_path(".", "entry");
        t("entry", entry);
        t(entry, "insert", 0, text);
        EXPECT_EQ(t(entry, "get").str(), text);
        const std::string box = t.new_window_path(".", "text");
        t("text", box);
        t(box, "insert", "1.0", text);
        EXPECT_EQ(t(box, "get", "1.0", "end-1c").str(), text);
        t("destroy", list, entry, box);
    }
}

}  // namespace
}  // namespace vantrel::testing

namespace vantrel::testing {
namespace {

// Under a plain ASCII locale Tcl would read file names as Latin-1; the
// choosers list folders through Tcl, so they must read them as the program
// does. A fresh process, since Tcl picks its encoding once at its start.
TEST(TclFileNamesTest, PlainAsciiLocaleReadsFileNamesAsUtf8) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TempFolder dir("vantrel-tcl-names");
    const std::string name = "\xF0\x9F\x93\x9A書";
    std::filesystem::create_directory(dir / name);
    EXPECT_EXIT(
        {
            ::setenv("LC_ALL", "C", 1);
            tk::Interp::init_library("tk_layer_test");
            auto tcl = tk::Interp::create_tcl();
            const std::string listed = (*tcl)("glob", "-tails", "-directory", dir.string(), "*").str();
            std::fprintf(stderr, "listed: %s\n", listed.c_str());
            const bool read = listed == name && (*tcl)("file", "isdirectory", dir.string() + "/" + listed).to_bool();
            // The child made a folder of its own, which std::exit leaves behind.
            std::filesystem::remove_all(dir.path());
            std::exit(read ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "listed");
}

}  // namespace
}  // namespace vantrel::testing
