// The writers and reloads that need no window: bytes before and after, the
// console lines, and what the application object holds afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include "config_fixture.h"
#include "core/config_reader.h"
#include "core/errors.h"
#include "core/tessary.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ConfigFolder;

// The template text: create_config writes exactly these bytes when config.ini is missing, and the
// append cases build their expected files from it.
const std::string kData(globals::data);

// Each test gets a fresh Tessary at Stage::state_without_window, so the writers and loads run with
// no window; put and bytes set and read the config file's raw bytes.
class ConfigWriters : public ConfigFolder {
protected:
    void SetUp() override {
        ConfigFolder::SetUp();
        app_ = std::make_unique<Tessary>(std::vector<std::string>{"vantrel"}, Tessary::Stage::state_without_window);
    }
    // The application object is destroyed before the folder's own tear-down, the reverse of
    // SetUp's order.
    void TearDown() override {
        app_.reset();
        ConfigFolder::TearDown();
    }
    Tessary& app() { return *app_; }
    // Runs fn with standard output captured and returns what it printed; on an exception the
    // capture is ended before rethrowing, so it never stays open past this call.
    template <class F>
    std::string console(F&& fn) {
        ::testing::internal::CaptureStdout();
        try {
            fn();
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        return ::testing::internal::GetCapturedStdout();
    }
    // Copies the catalogue in its iteration order, so comparisons check order as well as contents.
    std::vector<BooksDict::Entry> catalogue() {
        return {app().OpenBook->books_dict.begin(), app().OpenBook->books_dict.end()};
    }

    std::unique_ptr<Tessary> app_;
};

// Each append writes CR LF and then the text, after every existing line end is rewritten as CR LF.
// Trace: "a\rb" plus c gives "a\r\nb\r\nc", with the lone CR turned into CR LF and one break
// added; "a\nb\n" plus c gives an empty line, because the old final break stays and another comes
// before c.
TEST_F(ConfigWriters, AppendWritesALineBreakThenTheText) {
    struct Case {
        const char* what;
        std::string before;
        std::vector<std::string> appended;
        std::string after;
    } cases[] = {
        {"fresh template: an empty line, then the line without a break", kData, {"X"}, kData + "\r\nX"},
        {"a second append follows directly", kData, {"X", "Y"}, kData + "\r\nX\r\nY"},
        {"LF only becomes CR LF", "a\nb\n", {"c"}, "a\r\nb\r\n\r\nc"},
        {"lone CR becomes CR LF", "a\rb", {"c"}, "a\r\nb\r\nc"},
        {"the byte-order mark stays", "\xEF\xBB\xBF" "a\n", {"c"}, "\xEF\xBB\xBF" "a\r\n\r\nc"},
        {"an empty file", "", {"c"}, "\r\nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.before);
        std::string out = console([&] {
            for (const std::string& line : c.appended) app().write_new_line_to_config(line);
        });
        EXPECT_EQ(bytes(), c.after);
        EXPECT_EQ(out, "");
    }
    // Only config.ini is left after all cases, so the writer leaves no other file in the folder.
    EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});
}

// A line goes when its text, stripped of Unicode white space, starts with the prefix. Indented
// lines go, while SetBackgroundColor> (C, not >, after SetBackground), a commented line and a line
// led by U+200B stay. Each removed line is echoed as found, with its line end printed as LF and
// one more newline after it; a last line without a break gets a single newline. Kept lines are
// rewritten with CR LF.
TEST_F(ConfigWriters, DeleteByPrefixOfTheStrippedLine) {
    struct Case {
        const char* what;
        std::string prefix, before, after, console;
    } cases[] = {
        {"picture lines, indented ones too, but no colour line", "SetBackground>",
         "SetBackground>{a}\r\n  SetBackground>{b}\r\nSetBackgroundColor>{c}\r\n# SetBackground>{d}\r\nAdd>{x}~{y}",
         "SetBackgroundColor>{c}\r\n# SetBackground>{d}\r\nAdd>{x}~{y}",
         "[info]刪除: SetBackground>{a}\n\n[info]刪除:   SetBackground>{b}\n\n"},
        {"Unicode white space counts as indentation", "SetToolBarColor>",
         "\xE3\x80\x80SetToolBarColor>{1}\n\xC2\xA0SetToolBarColor>{2}\n\xE2\x80\x8BSetToolBarColor>{3}\n",
         "\xE2\x80\x8BSetToolBarColor>{3}\r\n",
         "[info]刪除: \xE3\x80\x80SetToolBarColor>{1}\n\n[info]刪除: \xC2\xA0SetToolBarColor>{2}\n\n"},
        {"the last line without a break", "SetBackgroundColor>", "a\nSetBackgroundColor>{x}", "a\r\n",
         "[info]刪除: SetBackgroundColor>{x}\n"},
        {"nothing matches: same lines, CR LF", "SetBackground>", "a\nb\rc", "a\r\nb\r\nc", ""},
        {"the byte-order mark stays", "SetBackground>", "\xEF\xBB\xBF" "x\nSetBackground>{p}\n", "\xEF\xBB\xBF" "x\r\n",
         "[info]刪除: SetBackground>{p}\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.before);
        std::string out = console([&] { app().delete_match_startswith_value_in_config(c.prefix); });
        EXPECT_EQ(bytes(), c.after);
        EXPECT_EQ(out, c.console);
    }
}

// With no file, both writers throw FileNotFoundError and create none. With bytes that are not
// UTF-8, both throw ConfigEncodingError and the file keeps its exact bytes, so the check comes
// before any write.
TEST_F(ConfigWriters, LineWritersNeedTheFile) {
    EXPECT_THROW(app().write_new_line_to_config("x"), FileNotFoundError);
    EXPECT_THROW(app().delete_match_startswith_value_in_config("x"), FileNotFoundError);
    EXPECT_EQ(bytes(), std::nullopt);
    const std::string bad = "Add>{a}~{\xFF}\r\n";
    put(bad);
    EXPECT_THROW(app().write_new_line_to_config("x"), ConfigEncodingError);
    EXPECT_THROW(app().delete_match_startswith_value_in_config("Add"), ConfigEncodingError);
    EXPECT_EQ(bytes(), bad);
}

// An existing file counts as present even when it is empty: the second call leaves it empty
// instead of writing the template.
TEST_F(ConfigWriters, CreateWritesTheTemplateOnlyWhenMissing) {
    app().create_config();
    EXPECT_EQ(bytes(), kData);
    put("");
    app().create_config();
    EXPECT_EQ(bytes(), "");
}

// The writers change the link's target and keep both the link and the target's 0640 mode. Trace:
// "a\n" plus b gives "a\r\n\r\nb"; deleting lines that start with a then removes only the first
// line, leaving the empty line and b, "\r\nb".
TEST_F(ConfigWriters, RewritesKeepPermissionsAndLinks) {
    fs::create_directory(dir_ / "real");
    put(dir_ / "real" / "config.ini", "a\n");
    ASSERT_EQ(::chmod((dir_ / "real" / "config.ini").c_str(), 0640), 0);
    fs::create_symlink(dir_ / "real" / "config.ini", globals::config);
    console([&] {
        app().write_new_line_to_config("b");
        app().delete_match_startswith_value_in_config("a");
    });
    EXPECT_TRUE(fs::is_symlink(globals::config));
    EXPECT_EQ(bytes_of(dir_ / "real" / "config.ini"), "\r\nb");
    EXPECT_EQ(fs::status(dir_ / "real" / "config.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// One load sets the names, the paths, the background path, both theme colours and the schedule
// lines; the colour values are stored without their quotes.
TEST_F(ConfigWriters, LoadStoresTheFiveResults) {
    put("Add>{a}~{/a}\r\nAdd>{b}~{/b}\r\nSetBackground>{/bg.png}\r\nSetBackgroundColor>{\"#101010\"}\r\n"
        "SetToolBarColor>{\"#202020\"}\r\nAutoOpen>[a]~[x]\r\n");
    EXPECT_EQ(console([&] { app().load_config(); }), "[info]加載配置檔案\n");
    EXPECT_EQ(app().book_name_list.copy(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(app().book_executable_list.copy(), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(app().main_label_background_path, "/bg.png");
    EXPECT_EQ(app().themes->main_label_background_color, "#101010");
    EXPECT_EQ(app().themes->tool_bar_color, "#202020");
    EXPECT_EQ(app().auto_open_list.copy(), std::vector<std::string>{"AutoOpen>[a]~[x]"});

    // A second read: the picture goes, the colours stay, each schedule line once,
    // and a book taken out by hand leaves the lists but not the catalogue.
    app().themes->main_label_background_color.reset();
    // This file has no picture, colour or tool bar line. So the picture path is cleared, the
    // colour reset by hand stays empty, the tool bar keeps #202020 from the first load, and the
    // catalogue keeps a while b takes its new path.
    put("Add>{b}~{/b2}\r\nAutoOpen>[a]~[x]\r\n");
    console([&] { app().load_config(); });
    EXPECT_EQ(app().book_name_list.copy(), std::vector<std::string>{"b"});
    EXPECT_EQ(app().book_executable_list.copy(), std::vector<std::string>{"/b2"});
    EXPECT_EQ(app().main_label_background_path, std::nullopt);
    EXPECT_EQ(app().themes->main_label_background_color, std::nullopt);
    EXPECT_EQ(app().themes->tool_bar_color, "#202020");
    EXPECT_EQ(app().auto_open_list.copy(), std::vector<std::string>{"AutoOpen>[a]~[x]"});
    EXPECT_EQ(catalogue(), (std::vector<BooksDict::Entry>{{"a", {"/a"}}, {"b", {"/b2"}}}));
}

// The start reads the file early on a thread of its own; the first load takes
// that read only when it would have read the same itself.
TEST_F(ConfigWriters, TheFirstLoadTakesTheEarlyReadOnlyWhereItReadsTheSame) {
    using Entries = std::vector<BooksDict::Entry>;
    // Each case starts a fresh Tessary, begins the early read of a file holding only book a,
    // changes something, then loads. The colour set by hand wins because the file sets no tool bar
    // colour. A book already in the catalogue keeps first place. A removed file gives no books. A
    // line written in between shows up as b. In every case early_config_read is null afterwards.
    struct Case {
        const char* what;
        std::function<void(Tessary&)> between;
        std::vector<std::string> names;
        Entries catalogue;
        std::string tool_bar_color;
    } cases[] = {
        {"nothing in between", [](Tessary&) {}, {"a"}, {{"a", {"/a"}}}, "#ffb60a"},
        {"another colour to start from", [](Tessary& app) { app.themes->tool_bar_color = "#000000"; }, {"a"},
         {{"a", {"/a"}}}, "#000000"},
        {"a book in the catalogue", [](Tessary& app) { app.OpenBook->books_dict.set("x", {"/x"}); }, {"a"},
         {{"x", {"/x"}}, {"a", {"/a"}}}, "#ffb60a"},
        {"the file gone", [](Tessary&) { fs::remove(globals::config); }, {}, {}, "#ffb60a"},
        {"the file written in between", [](Tessary& app) { app.write_new_line_to_config("Add>{b}~{/b}"); },
         {"a", "b"}, {{"a", {"/a"}}, {"b", {"/b"}}}, "#ffb60a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_ = std::make_unique<Tessary>(std::vector<std::string>{"vantrel"}, Tessary::Stage::state_without_window);
        put("Add>{a}~{/a}\r\n");
        app().begin_early_config_read();
        c.between(app());
        console([&] { app().load_config(); });
        EXPECT_EQ(app().early_config_read, nullptr);
        EXPECT_EQ(app().book_name_list.copy(), c.names);
        EXPECT_EQ(catalogue(), c.catalogue);
        EXPECT_EQ(app().themes->tool_bar_color, c.tool_bar_color);
    }
    // A file the early read refuses: the load refuses it as it would alone.
    app_ = std::make_unique<Tessary>(std::vector<std::string>{"vantrel"}, Tessary::Stage::state_without_window);
    // The > inside the second path makes the file malformed; the load throws ConfigFormatError and
    // stores neither book names nor catalogue entries.
    put("Add>{a}~{/a}\r\nAdd>{b}~{/b>}\r\n");
    app().begin_early_config_read();
    EXPECT_THROW(console([&] { app().load_config(); }), ConfigFormatError);
    EXPECT_TRUE(app().book_name_list.copy().empty());
    EXPECT_EQ(catalogue(), Entries{});
}

// A reload sets what a read of the file sets, whatever changed in memory
// since the last load, and whether or not the file's bytes changed. The file
// sets the tool bar's colour but not the background's.
TEST_F(ConfigWriters, AReloadSetsWhatTheFileSays) {
    using Entries = std::vector<BooksDict::Entry>;
    const std::string file =
        "Add>{a}~{/a}\r\nAdd>{b}~{/b}\r\nSetBackground>{/bg.png}\r\nSetToolBarColor>{\"#202020\"}\r\n"
        "AutoOpen>[a]~[x]\r\n";
    const Entries both{{"a", {"/a"}}, {"b", {"/b"}}};
    // background_color is #ffffff where nothing set it, because the file has no SetBackgroundColor
    // line; for the same reason a colour set by hand survives the reload.
    struct Case {
        const char* what;
        std::function<void(Tessary&)> between;
        std::vector<std::string> paths;
        Entries catalogue;
        std::string background_color;
    } cases[] = {
        {"nothing", [](Tessary&) {}, {"/a", "/b"}, both, "#ffffff"},
        {"the background taken off by hand", [](Tessary& app) { app.main_label_background_path.reset(); },
         {"/a", "/b"}, both, "#ffffff"},
        {"the tool bar's colour set by hand", [](Tessary& app) { app.themes->tool_bar_color = "#000000"; },
         {"/a", "/b"}, both, "#ffffff"},
        {"the background's colour set by hand",
         [](Tessary& app) { app.themes->main_label_background_color = "#123456"; }, {"/a", "/b"}, both, "#123456"},
        {"the schedule replaced", [](Tessary& app) { app.auto_open_list.assign({"AutoOpen>[b]~[y]"}); },
         {"/a", "/b"}, both, "#ffffff"},
        {"a book taken out of the catalogue", [](Tessary& app) { app.OpenBook->books_dict.erase("b"); },
         {"/a", "/b"}, both, "#ffffff"},
        {"a book added to the catalogue", [](Tessary& app) { app.OpenBook->books_dict.set("x", {"/x"}); },
         {"/a", "/b"}, {{"a", {"/a"}}, {"b", {"/b"}}, {"x", {"/x"}}}, "#ffffff"},
        {"the file rewritten in place, as long as before",
         [&](Tessary&) {
             // Replaces the two characters /b of book b's path with /c, keeping the file's length.
             // find matches the path and not /bg.png, because it needs the closing brace.
             std::string changed = file;
             changed.replace(changed.find("/b}"), 2, "/c");
             put(changed);
         },
         {"/a", "/c"}, {{"a", {"/a"}}, {"b", {"/c"}}}, "#ffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_ = std::make_unique<Tessary>(std::vector<std::string>{"vantrel"}, Tessary::Stage::state_without_window);
        put(file);
        console([&] { app().load_config(); });
        c.between(app());
        EXPECT_EQ(console([&] { app().load_config(); }), "[info]加載配置檔案\n");
        EXPECT_EQ(app().book_name_list.copy(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(app().book_executable_list.copy(), c.paths);
        EXPECT_EQ(catalogue(), c.catalogue);
        EXPECT_EQ(app().main_label_background_path, "/bg.png");
        EXPECT_EQ(app().themes->main_label_background_color, c.background_color);
        EXPECT_EQ(app().themes->tool_bar_color, "#202020");
        EXPECT_EQ(app().auto_open_list.copy(), std::vector<std::string>{"AutoOpen>[a]~[x]"});
    }
}

// The second file's Add line has a third field, which is a format error. Names, tool bar colour
// and schedule keep the first load's values, yet book b, from the line before the bad one, has
// reached the catalogue.
TEST_F(ConfigWriters, AFailedLoadStoresNothing) {
    put("Add>{a}~{/a}\r\nSetToolBarColor>{\"#202020\"}\r\nAutoOpen>[a]~[x]\r\n");
    console([&] { app().load_config(); });
    put("Add>{b}~{/b}\r\nAdd>{c}~{/c}~{d}\r\nSetToolBarColor>{\"#303030\"}\r\nAutoOpen>[b]~[y]\r\n");
    EXPECT_THROW(console([&] { app().load_config(); }), ConfigFormatError);
    EXPECT_EQ(app().book_name_list.copy(), std::vector<std::string>{"a"});
    EXPECT_EQ(app().themes->tool_bar_color, "#202020");
    EXPECT_EQ(app().auto_open_list.copy(), std::vector<std::string>{"AutoOpen>[a]~[x]"});
    // The book before the bad value did reach the catalogue.
    EXPECT_EQ(catalogue(), (std::vector<BooksDict::Entry>{{"a", {"/a"}}, {"b", {"/b"}}}));
}

// With no file, read_config_file writes the template and returns what it holds: no books, no
// picture, #ffffff and #ffb60a. It also empties the schedule list the object held.
TEST_F(ConfigWriters, ReadingAMissingFileWritesTheTemplateFirst) {
    app().auto_open_list.assign({"AutoOpen>[old]~[x]"});
    ConfigValues values = app().read_config_file();
    EXPECT_EQ(bytes(), kData);
    EXPECT_TRUE(values.book_name_list.empty());
    EXPECT_EQ(values.background_path, std::nullopt);
    EXPECT_EQ(values.background_color, "#ffffff");
    EXPECT_EQ(values.tool_bar_color, "#ffb60a");
    EXPECT_TRUE(app().auto_open_list.copy().empty());
}

// On a missing file only the template is written and nothing is read, so the old schedule stays;
// once a file exists, the same call loads it, setting the names and emptying the schedule.
TEST_F(ConfigWriters, StartUpLoadsOrWritesTheTemplateUnread) {
    app().auto_open_list.assign({"AutoOpen>[old]~[x]"});
    EXPECT_EQ(console([&] { app().load_or_create_config(); }), "[info]正在建立配置檔案...\n");
    EXPECT_EQ(bytes(), kData);
    EXPECT_EQ(app().auto_open_list.copy(), std::vector<std::string>{"AutoOpen>[old]~[x]"});  // not read

    put("Add>{a}~{/a}\n");
    EXPECT_EQ(console([&] { app().load_or_create_config(); }), "[info]加載配置檔案\n");
    EXPECT_EQ(app().book_name_list.copy(), std::vector<std::string>{"a"});
    EXPECT_TRUE(app().auto_open_list.copy().empty());
}

}  // namespace
}  // namespace vantrel
