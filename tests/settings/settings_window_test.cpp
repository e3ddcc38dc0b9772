// The settings window over a running main window: its layout, the picture
// and colour choices, the resets, and the buttons that reach other parts.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "books/books_fixture.h"
#include "core/config_writers.h"
#include "platform/imaging.h"
#include "support/event_failure.h"
#include "support/gui_harness.h"
#include "tk/ui_thread.h"

// Passed to posix_spawnp in gio_launch so the launched process inherits this test's environment,
// including the HOME, XDG_CONFIG_HOME and PATH values the tests set.
extern char** environ;

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;
using tk::UiThread;

// The config file's contents before any setting is written; tests compare the file against this
// text plus the exact lines each action should append or leave behind.
const std::string kTemplate(globals::data);
// The colour names the colour box must offer, in this order; index 4 (藍色) is the one that `current
// 4` selects in the colour test, and 黑色 there gives #000000.
const char* const kNames[] = {"紅色",   "橙色",   "黃色",   "綠色",   "藍色",   "紫色",
                              "深藍色", "深綠色", "暗紅色", "水藍色", "青色",   "橘黃色",
                              "淡粉色", "薄荷綠", "奶白色", "白色",   "黑色"};

// The warning text each refused picture path must show, whatever character caused the refusal.
const char* const kPicturePathRefused = "背景圖片路徑不能包含 >、{、}、雙引號或換行，且須為UTF-8文字!";

// Fixture for one settings window or several over the running main window; the helpers reach
// widgets by Tk path and press buttons through Tcl, so each handler runs inside the calling Tcl
// command.
class SettingsTest : public BooksTest {
protected:
    // HOME and XDG_CONFIG_HOME point into dir_, so the autostart entry the program writes lands
    // under dir_/xdg/autostart, where the autostart tests read it and clear it away.
    void SetUp() override {
        BooksTest::SetUp();
        // Never the real home.
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
    }

    // Runs the main window; `body` runs on the UI thread once the window is
    // up, then the window is destroyed, which ends the loop.
    void run(const std::function<void()>& body) { run_main_window(app(), body); }

    // Opens one more settings window and returns it.
    std::string open() {
        // Each call opens another window titled 設定 and returns its distinct path, which lets a
        // test hold two windows at once.
        return opened_window(tcl(), "設定", [&] { app().settings_window(); });
    }
    // Every control sits in a child frame named settings_layout, so widget paths are built from
    // the window path.
    static std::string layout(const std::string& w) { return w + ".settings_layout"; }
    static std::string in(const std::string& w, const std::string& name) { return layout(w) + "." + name; }
    // `invoke` runs the button's command at once; an error in the handler comes back out of this
    // call as a tk::TclError.
    void press(const std::string& w, const std::string& name) { tcl()(in(w, name), "invoke"); }
    void type_colour(const std::string& w, const std::string& text) { tcl()(in(w, "color_box"), "set", text); }
    // A control hidden with grid remove reports no manager, so only a gridded control counts as
    // shown.
    bool shown(const std::string& widget) { return tcl()("winfo", "manager", widget).str() == "grid"; }

    // Presses "更換背景圖片" and answers its chooser with path ("" cancels).
    void choose_picture(const std::string& w, const std::string& path, std::string* offered = nullptr) {
        // The file chooser blocks inside the button's handler on the UI thread, so the answer must
        // come from another thread; answered stays false if no chooser ever appeared.
        bool answered = false;
        std::thread chooser([&] { answered = answer_file_chooser(path, offered); });
        // If the press throws, the chooser thread is joined before rethrowing, because destroying
        // a joinable std::thread would terminate the test process.
        try {
            press(w, "btn2");
        } catch (...) {
            chooser.join();
            throw;
        }
        chooser.join();
        EXPECT_TRUE(answered) << "no file chooser";
    }
    // A copy of one of the project's pictures at dir_/name.
    std::string picture(const std::string& name, const char* asset = "about.png") {
        // overwrite_existing lets several cases reuse a name; the returned path is absolute within
        // dir_.
        fs::copy_file(fs::path(VANTREL_ASSETS_DIR) / asset, dir_ / name, fs::copy_options::overwrite_existing);
        return (dir_ / name).string();
    }
    // Counts every item on the main canvas: 0 without a background picture, 1 with one.
    int picture_items() { return static_cast<int>(tcl()(*app().main_label, "find", "withtag", "all").elements().size()); }
    std::string canvas_colour() { return tcl()(*app().main_label, "cget", "-background").str(); }
    std::string tool_bar_colour() { return tcl()(*app().tool_bar, "cget", "-background").str(); }
};

TEST_F(SettingsTest, OpensWithItsGroupsWholeInsideTheWindowAndTheOptionButtonHidden) {
    run([&] {
        const std::string w = open();
        // Only the size prefix is checked, since the window's position varies; 500x220 is also the
        // bound the fit loop below uses.
        EXPECT_EQ(tcl()("wm", "geometry", w).str().substr(0, 8), "500x220+");
        EXPECT_EQ(tcl()("wm", "resizable", w).str(), "0 0");
        EXPECT_EQ(tcl()("winfo", "parent", w).str(), ".");
        // Expected text and grid cell of each visible control; padx is 10 or 3 depending on the
        // group.
        struct Placed {
            const char* name;
            const char* text;
            int row, column, padx;
        } placed[] = {
            {"label_config_info", "設定檔", 0, 1, 10},
            {"btn", "清理設定檔", 1, 1, 10},
            {"btn10", "編輯設定檔", 2, 1, 10},
            {"label_theme_info", "主題", 0, 3, 3},
            {"btn2", "更換背景圖片", 1, 3, 3},
            {"btn3", "重置背景", 1, 4, 3},
            {"label_color_box_info", "可用顏色列表", 2, 3, 10},
            {"btn4", "更改按鍵條顏色", 3, 3, 3},
            {"btn5", "更改背景顏色", 3, 4, 3},
            {"btn6", "重置按鍵條顏色", 4, 3, 3},
            {"label_global_info", "全域設定", 0, 6, 10},
            {"btn7", "將排程加入\n系統啟動項", 1, 6, 10},
            {"btn8", "重啟排程", 2, 6, 10},
            {"btn9", "打開工具根目錄", 3, 6, 10},
        };
        for (const Placed& p : placed) {
            SCOPED_TRACE(p.name);
            const std::string widget = in(w, p.name);
            EXPECT_EQ(tcl()(widget, "cget", "-text").str(), p.text);
            tk::Obj info = tcl()("grid", "info", widget);
            EXPECT_EQ(tcl()("dict", "get", info, "-row").to_int(), p.row);
            EXPECT_EQ(tcl()("dict", "get", info, "-column").to_int(), p.column);
            EXPECT_EQ(tcl()("dict", "get", info, "-padx").to_int(), p.padx);
        }
        // The two separators are 2 pixels wide and grey (#999999).
        for (const char* sep : {"separator", "separator2"}) {
            EXPECT_EQ(tcl()(in(w, sep), "cget", "-background").str(), "#999999");
            EXPECT_EQ(tcl()("winfo", "width", in(w, sep)).to_int(), 2);
        }
        const std::string box = in(w, "color_box");
        std::vector<std::string> values;
        for (const tk::Obj& v : tcl()(box, "cget", "-values").elements()) values.push_back(v.str());
        EXPECT_EQ(values, std::vector<std::string>(std::begin(kNames), std::end(kNames)));
        EXPECT_EQ(tcl()(box, "get").str(), "");
        // State normal keeps the box editable, so a colour name can be typed as well as picked
        // from the list.
        EXPECT_EQ(tcl()(box, "cget", "-state").str(), "normal");
        // The option colour button is gridded only after a picture is accepted, so it starts
        // hidden.
        EXPECT_FALSE(shown(in(w, "btn_change_main_window_btn_color")));

        // Every control in full view: none squeezed, none cut off by the window's edge.
        for (const tk::Obj& child : tcl()("grid", "slaves", layout(w)).elements()) {
            SCOPED_TRACE(child.str());
            // Each control's offset from the window's own corner, so the window's position on
            // screen does not matter.
            const long long x = tcl()("winfo", "rootx", child).to_int() - tcl()("winfo", "rootx", w).to_int();
            const long long y = tcl()("winfo", "rooty", child).to_int() - tcl()("winfo", "rooty", w).to_int();
            EXPECT_LE(x + tcl()("winfo", "width", child).to_int(), 500);
            EXPECT_LE(y + tcl()("winfo", "height", child).to_int(), 220);
            EXPECT_GE(y, 0);
            // Frames are left out of the requested-size check; every other control must get
            // exactly the size it asks for.
            if (tcl()("winfo", "class", child).str() != "Frame") {
                EXPECT_EQ(tcl()("winfo", "height", child).to_int(), tcl()("winfo", "reqheight", child).to_int());
                EXPECT_EQ(tcl()("winfo", "width", child).to_int(), tcl()("winfo", "reqwidth", child).to_int());
            }
        }
    });
}

// An empty path stands for a cancelled chooser and still yields the unsupported-format box with an
// empty extension; the extension check is case-sensitive, so .PNG is refused as well.
TEST_F(SettingsTest, RefusedPictureChoicesStoreAndChangeNothing) {
    struct Case {
        std::string path, title, message;
    } cases[] = {
        {"", "錯誤", "不支援的圖片格式: "},  // the chooser cancelled
        {picture("shout.PNG"), "錯誤", "不支援的圖片格式: .PNG"},
        {picture("noextension"), "錯誤", "不支援的圖片格式: "},
        {picture(".png"), "錯誤", "不支援的圖片格式: "},
        {picture("a.png.txt"), "錯誤", "不支援的圖片格式: .txt"},
        // Readable, but the line would spoil every later read of the file.
        {picture("a>b.png"), "警告", kPicturePathRefused},
        {picture("two\nlines.png"), "警告", kPicturePathRefused},
        {picture("cr\rline.png"), "警告", kPicturePathRefused},
        // Readable, but the next read would drop these characters from the path.
        {picture("{a}.png"), "警告", kPicturePathRefused},
        {picture("\"a\".png"), "警告", kPicturePathRefused},
    };
    run([&] {
        const std::string w = open();
        // Captured once before the cases, so every refused case must leave the file byte for byte
        // as it was.
        const std::optional<std::string> file = bytes();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            BoxAnswerer answerer;
            choose_picture(w, c.path);
            // Exactly one box per refusal: an error for the format cases, a warning for the
            // path-character cases.
            ASSERT_EQ(answerer.boxes().size(), 1u);
            EXPECT_EQ(answerer.boxes()[0].title, c.title);
            EXPECT_EQ(answerer.boxes()[0].message, c.message);
            // After the box closes, focus returns to the settings window that was pressed.
            EXPECT_EQ(focus(), w);
            EXPECT_EQ(bytes(), file);
            EXPECT_FALSE(app().main_label_background_path.has_value());
            EXPECT_EQ(picture_items(), 0);
            EXPECT_FALSE(shown(in(w, "btn_change_main_window_btn_color")));
        }
    });
}

TEST_F(SettingsTest, AcceptedPictureIsStoredShownAndRevealsTheOptionColourInThisWindowOnly) {
    // Spaces, $ and brackets are special to Tcl; the stored line must still carry the path
    // verbatim.
    const std::string png = picture("my pic $x [y].png");
    const std::string jpeg = picture("photo.jpeg", "IMG_0228.JPG");
    run([&] {
        const std::string w = open();
        const std::string other = open();
        std::string offered;
        {
            BoxAnswerer answerer;
            choose_picture(w, png, &offered);
            auto boxes = answerer.boxes();
            // Two boxes follow an accepted picture: the success notice, then a second box with the
            // same title but a warning icon.
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[0].title, "資訊");
            EXPECT_EQ(boxes[0].message, "背景圖片更換成功!");
            EXPECT_EQ(boxes[0].icon, "information");
            EXPECT_EQ(boxes[1].title, "資訊");
            EXPECT_EQ(boxes[1].icon, "warning");
        }
        // One line is appended after the template: CRLF, then SetBackground>{"path"} with the path
        // in double quotes.
        EXPECT_EQ(bytes(), kTemplate + "\r\nSetBackground>{\"" + png + "\"}");
        EXPECT_EQ(app().main_label_background_path, png);
        EXPECT_EQ(picture_items(), 1);
        EXPECT_EQ(focus(), w);
        const std::string option = in(w, "btn_change_main_window_btn_color");
        ASSERT_TRUE(shown(option));
        tk::Obj info = tcl()("grid", "info", option);
        EXPECT_EQ(tcl()("dict", "get", info, "-row").to_int(), 4);
        EXPECT_EQ(tcl()("dict", "get", info, "-column").to_int(), 4);
        EXPECT_EQ(tcl()("dict", "get", info, "-padx").to_int(), 3);
        EXPECT_EQ(tcl()(option, "cget", "-text").str(), "更改主選項顏色");
        // The option button appears only in the window that chose the picture; neither the other
        // open window nor a window opened afterwards shows it.
        EXPECT_FALSE(shown(in(other, "btn_change_main_window_btn_color")));
        EXPECT_FALSE(shown(in(open(), "btn_change_main_window_btn_color")));

        // The chooser has no type filter, which would add its extension to a typed name.
        EXPECT_EQ(offered, "");

        // A second picture from the other window: one more line, still one picture on the canvas.
        BoxAnswerer answerer;
        // A second choice appends another line instead of replacing the first, and the canvas is
        // redrawn with a single picture item.
        choose_picture(other, jpeg);
        EXPECT_EQ(answerer.boxes().size(), 2u);
        EXPECT_EQ(bytes(),
                  kTemplate + "\r\nSetBackground>{\"" + png + "\"}\r\nSetBackground>{\"" + jpeg + "\"}");
        EXPECT_EQ(picture_items(), 1);
        EXPECT_TRUE(shown(in(other, "btn_change_main_window_btn_color")));
    });
}

TEST_F(SettingsTest, PictureNamedPastTheBasicPlaneIsStoredAsUtf8ShownAndReadBack) {
    const std::string jpeg = picture("\xF0\x9F\x8C\x85.jpg", "IMG_0228.JPG");  // U+1F305
    run([&] {
        const std::string w = open();
        BoxAnswerer answerer;
        choose_picture(w, jpeg);
        const std::vector<BoxRecord> boxes = answerer.boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].message, "背景圖片更換成功!");
        EXPECT_EQ(bytes(), kTemplate + "\r\nSetBackground>{\"" + jpeg + "\"}");
        EXPECT_EQ(app().main_label_background_path, jpeg);
        EXPECT_EQ(picture_items(), 1);
    });
    // Runs after the window is gone, so the path must survive a fresh read of the file, not only
    // the in-memory value.
    app().load_config();
    EXPECT_EQ(app().main_label_background_path, jpeg);
}

// "~" splits book lines only; a picture line carries it and reads back whole.
TEST_F(SettingsTest, PicturePathWithATildeIsStored) {
    const std::string png = picture("a~b.png");
    run([&] {
        const std::string w = open();
        BoxAnswerer answerer;
        choose_picture(w, png);
        ASSERT_EQ(answerer.boxes().size(), 2u);
        EXPECT_EQ(answerer.boxes()[0].message, "背景圖片更換成功!");
        EXPECT_EQ(bytes(), kTemplate + "\r\nSetBackground>{\"" + png + "\"}");
        EXPECT_EQ(app().main_label_background_path, png);
        app().load_config();
        EXPECT_EQ(app().main_label_background_path, png);
    });
}

// The line is written before the redraw; the redraw then throws out of the press, so no box
// appears and the option button stays hidden.
TEST_F(SettingsTest, PictureThatCannotBeReadIsStoredButTheHandlerStopsAtTheRedraw) {
    put(dir_ / "broken.png", "not a picture");
    run([&] {
        const std::string w = open();
        BoxAnswerer answerer;
        EXPECT_THROW(choose_picture(w, (dir_ / "broken.png").string()), tk::TclError);
        EXPECT_TRUE(answerer.boxes().empty());
        EXPECT_EQ(bytes(), kTemplate + "\r\nSetBackground>{\"" + (dir_ / "broken.png").string() + "\"}");
        EXPECT_FALSE(shown(in(w, "btn_change_main_window_btn_color")));
    });
}

// Only exact names from the list act: an empty box, an English name, a partial name and a trailing
// space all change neither the file, the colours, nor the stored theme.
TEST_F(SettingsTest, ColourButtonsActOnlyOnAListedName) {
    run([&] {
        const std::string w = open();
        const std::string canvas = canvas_colour(), bar = tool_bar_colour();
        const std::optional<std::string> colour = app().themes->main_label_background_color;
        for (const char* text : {"", "purple", "黑", "黑色 "}) {
            SCOPED_TRACE(text);
            type_colour(w, text);
            for (const char* b : {"btn4", "btn5"}) press(w, b);
            EXPECT_EQ(bytes(), kTemplate);
            EXPECT_EQ(canvas_colour(), canvas);
            EXPECT_EQ(tool_bar_colour(), bar);
            EXPECT_EQ(app().themes->main_label_background_color, colour);
        }

        // Typed or chosen from the list, a name counts the same.
        type_colour(w, "黑色");
        // btn5 sets the canvas, the fill of every main button and the theme's
        // main_label_background_color together.
        press(w, "btn5");
        EXPECT_EQ(canvas_colour(), "#000000");
        for (auto& b : app().btn_list) EXPECT_EQ(b->fill_color(), "#000000");
        EXPECT_EQ(app().themes->main_label_background_color, "#000000");
        // Selecting index 4 from the list counts the same as typing 藍色; btn4 then colours the tool
        // bar #001eff.
        tcl()(in(w, "color_box"), "current", 4);
        press(w, "btn4");
        EXPECT_EQ(tool_bar_colour(), "#001eff");
        EXPECT_EQ(app().themes->tool_bar_color, "#001eff");
        // The two colour lines appear in the order the buttons were pressed.
        EXPECT_EQ(bytes(), kTemplate + "\r\nSetBackgroundColor>{\"#000000\"}\r\nSetToolBarColor>{\"#001eff\"}");
        EXPECT_EQ(tcl()(in(w, "color_box"), "get").str(), "藍色");
    });
}

TEST_F(SettingsTest, OptionColourWithAPictureStoresItsLineAndKeepsThePicture) {
    const std::string png = picture("pic.png");
    run([&] {
        const std::string w = open();
        {
            BoxAnswerer answerer;
            choose_picture(w, png);
        }
        // 薄荷綠 maps to #91ffbf; the picture is chosen first because the option button is hidden
        // until then.
        type_colour(w, "薄荷綠");
        const std::string before = *bytes();
        press(w, "btn_change_main_window_btn_color");
        // The option colour appends its own line and sets the same theme field as the background
        // colour, while the picture stays on the canvas.
        EXPECT_EQ(bytes(), before + "\r\nSetMainOptionsColor>{\"#91ffbf\"}");
        EXPECT_EQ(app().themes->main_label_background_color, "#91ffbf");
        EXPECT_EQ(picture_items(), 1);
    });
}

TEST_F(SettingsTest, ResetsRemoveTheirLinesAndRestoreTheDefaults) {
    const std::string png = picture("pic.png");
    // Two SetBackground lines, one indented SetBackgroundColor line, and lines for the other
    // settings that btn3 must keep.
    put(kTemplate + "SetBackground>{\"" + png + "\"}\r\n  SetBackgroundColor>{\"#ff0000\"}\r\n" +
        "SetMainOptionsColor>{\"#ff0000\"}\r\nSetBackground>{\"" + png + "\"}\r\nSetToolBarColor>{\"#0a6300\"}\r\n");
    // Loads these lines into the app before the window opens, so it starts with the picture and
    // the #0a6300 tool bar.
    app().load_config();
    run([&] {
        const std::string w = open();
        EXPECT_EQ(picture_items(), 1);
        EXPECT_EQ(tool_bar_colour(), "#0a6300");
        BoxAnswerer answerer;
        press(w, "btn3");
        // btn3 removes both SetBackground lines and the indented SetBackgroundColor line, keeps
        // the rest, and restores the white canvas and button fills.
        EXPECT_EQ(bytes(), kTemplate + "SetMainOptionsColor>{\"#ff0000\"}\r\nSetToolBarColor>{\"#0a6300\"}\r\n");
        EXPECT_EQ(picture_items(), 0);
        EXPECT_EQ(canvas_colour(), "#ffffff");
        for (auto& b : app().btn_list) EXPECT_EQ(b->fill_color(), "#ffffff");
        EXPECT_FALSE(app().main_label_background_path.has_value());
        EXPECT_FALSE(app().themes->main_label_background_color.has_value());
        EXPECT_EQ(focus(), w);

        // btn6 removes only the SetToolBarColor line and restores the default #ffb60a.
        press(w, "btn6");
        EXPECT_EQ(bytes(), kTemplate + "SetMainOptionsColor>{\"#ff0000\"}\r\n");
        EXPECT_EQ(tool_bar_colour(), "#ffb60a");
        // Also without a line to remove.
        app().change_tool_bar_color("#123456");
        // The colour was moved away from the default just before, so this press must restore
        // #ffb60a itself and still show its box.
        press(w, "btn6");
        EXPECT_EQ(tool_bar_colour(), "#ffb60a");
        EXPECT_EQ(app().themes->tool_bar_color, "#ffb60a");
        EXPECT_EQ(focus(), w);

        // One success box per reset press: one for btn3, then one for each of the two btn6
        // presses.
        auto boxes = answerer.boxes();
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0].message, "背景重置成功!");
        EXPECT_EQ(boxes[1].message, "按鍵條顏色重置成功!");
        EXPECT_EQ(boxes[2].message, "按鍵條顏色重置成功!");
        for (const BoxRecord& b : boxes) EXPECT_EQ(b.title, "資訊");
    });
}

// The Add line written here is what the clean must remove, leaving exactly the template.
TEST_F(SettingsTest, CleanAndRestartReachTheirOperations) {
    put(kTemplate + "Add>{Novel}~{/n}\r\n");
    run([&] {
        const std::string w = open();
        BoxAnswerer answerer;
        press(w, "btn");
        EXPECT_EQ(bytes(), kTemplate);
        EXPECT_EQ(focus(), w);
        // The restart's box arrives later than the press, so events are pumped until a second box
        // shows or the limit of 30 runs out.
        press(w, "btn8");
        // The restart runs on a worker of its own; its box comes when it is done.
        EXPECT_TRUE(pump_until([&] { return answerer.boxes().size() == 2; }, 30));
        auto boxes = answerer.boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].message, "清理設定檔成功!");
        EXPECT_EQ(boxes[1].message, "排程已重新啟動!");
    });
}

// Runs `gio launch` on a desktop entry, as a desktop session starts it.
int gio_launch(const std::string& entry) {
    // The words vector owns the strings, so the char pointers in argv stay valid until the spawn;
    // the trailing nullptr ends the argument list.
    std::vector<std::string> words{"gio", "launch", entry};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks up gio on PATH; a failure to spawn returns -1 before any wait.
    if (::posix_spawnp(&pid, "gio", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit code of gio, or -1 if it did not exit normally, for example when killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The start folder's name holds quotes, $, backquotes, a backslash, ;, & and |; the launched
// program must still receive that folder as its exact path and working directory.
TEST_F(SettingsTest, AutostartEntryStartsTheStartFoldersProgramHiddenWithItsPathIntact) {
    // The start folder's name holds what a launcher's quoting and a shell would take.
    const fs::path start = dir_ / "My Books \"q\" 'x' $HOME `id` a\\b;c&d|e";
    fs::create_directories(start);
    // A probe program placed at start/vantrel stands where the program would sit;
    // globals::root_dir then makes the entry name it.
    const std::string program = probe_at(fs::relative(start / "vantrel", dir_).string());
    globals::root_dir = start.string();
    const std::string entry = (dir_ / "xdg" / "autostart" / "Tessary.desktop").string();
    run([&] {
        const std::string w = open();
        BoxAnswerer answerer;
        press(w, "btn7");
        const std::optional<std::string> first = bytes_of(entry);
        // A second press overwrites the same entry, so the file's bytes are unchanged and no
        // second entry appears.
        press(w, "btn7");  // again: the same single entry
        EXPECT_EQ(bytes_of(entry), first);
        EXPECT_EQ(focus(), w);
        ASSERT_EQ(answerer.boxes().size(), 2u);
        EXPECT_EQ(answerer.boxes()[0].title, "資訊");
        EXPECT_EQ(answerer.boxes()[0].message, "加入開機啟動項成功!");
    });
    // After the run, Tessary.desktop is the only file in the autostart folder.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_ / "xdg" / "autostart")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Tessary.desktop"});

    // Launching the entry as a desktop session would must start the probe once with --background,
    // with the start folder as its working directory.
    ASSERT_EQ(gio_launch(entry), 0);
    ASSERT_TRUE(reports().wait_for(1));
    const ProbeRun run = reports().runs().at(0);
    EXPECT_EQ(run.args, (std::vector<std::string>{program, "--background"}));
    EXPECT_EQ(run.cwd, start.string());
}

// A plain file at dir_/xdg prevents the autostart folder from being created, so the press fails.
TEST_F(SettingsTest, AutostartFailureReachesTheToolkitWithoutABoxOrFocusChange) {
    // Where the entry's folder should be, a file stands in the way.
    put(dir_ / "xdg", "a file");
    run([&] {
        const std::string w = open();
        // Focus is forced onto the main window and applied with update, so the test can show that
        // the failed press leaves it there.
        tcl()("focus", "-force", ".");
        tcl()("update");
        BoxAnswerer answerer;
        EXPECT_THROW(press(w, "btn7"), tk::TclError);
        EXPECT_TRUE(answerer.boxes().empty());
        EXPECT_EQ(focus(), ".");
    });
    // The blocking file is left untouched by the failed attempt.
    EXPECT_EQ(bytes_of(dir_ / "xdg"), "a file");
}

// Pressed as the program runs, failing buttons end their handler; the
// toolkit reports the failure on standard error, shows no box, moves no focus.
TEST_F(SettingsTest, FailedButtonsAreReportedOnStandardErrorWithoutABox) {
    // Each case breaks something with spoil, presses one button from the event loop, and checks
    // for the background-error report that must follow.
    struct Case {
        const char* button;
        // Runs on the UI thread just before the press; it removes the config file or blocks the
        // autostart folder.
        std::function<void(const std::string& w)> spoil;
        std::string told;  // in the report
    } cases[] = {
        {"btn4",  // 更改按鍵條顏色
         [&](const std::string& w) {
             type_colour(w, "紅色");
             fs::remove(globals::config);
         },
         "background error: "},
        // 編輯設定檔
        {"btn10", [&](const std::string&) { fs::remove(globals::config); }, "config.ini"},
        // the autostart entry
        {"btn7",
         [&](const std::string&) {
             fs::create_directories(dir_ / "xdg");
             put(dir_ / "xdg" / "autostart", "a file");
         },
         "autostart"},
    };
    // One answerer spans every case, so its box list must stay empty across all of them.
    BoxAnswerer answerer;
    run([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            const std::string w = open();
            tcl()("focus", "-force", w);
            c.spoil(w);
            // Scheduling invoke with `after 0` makes the press run from the event loop, where a
            // handler's error goes to Tcl's background-error report on standard error instead of
            // back to a caller.
            EventFailure failure = run_as_event([&](tk::Interp& tcl) {
                tcl("after", 0, tk::Obj::list({in(w, c.button), "invoke"}));
            });
            EXPECT_FALSE(failure.error_dialog);
            EXPECT_NE(failure.err.find("background error: "), std::string::npos) << failure.err;
            EXPECT_NE(failure.err.find(c.told), std::string::npos) << failure.err;
            // CXX in the error code marks the failure as raised from C++ code.
            EXPECT_NE(failure.err.find("\nerrorcode: CXX "), std::string::npos) << failure.err;
            EXPECT_TRUE(answerer.boxes().empty());
            EXPECT_EQ(failure.focus_after, failure.focus_before);
            // A failed handler must not close the window.
            EXPECT_EQ(tcl()("winfo", "exists", w).str(), "1");
            // The config file is restored after each case, so the next case starts with it
            // present.
            put(globals::config, kTemplate);
        }
    });
}

// A probe named xdg-open is placed in dir_/bin, and PATH is extended so the probe is found before
// any system xdg-open; each report gives the probe's arguments and working directory.
TEST_F(SettingsTest, OpenButtonsHandTheirRelativePathToXdgOpenWithoutAShell) {
    // A stand-in xdg-open that reports what it got.
    const std::string opener = probe_at("bin/xdg-open");
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
    run([&] {
        const std::string w = open();
        press(w, "btn10");
        ASSERT_TRUE(reports().wait_for(1));
        // Waiting for the first report before the second press keeps the count checks separate;
        // the two runs are compared as a multiset, so their order does not matter.
        press(w, "btn9");
        ASSERT_TRUE(reports().wait_for(2));
        std::multiset<std::vector<std::string>> got;
        for (const ProbeRun& run : reports().runs()) {
            // Both runs start in dir_, so the relative arguments config.ini and . resolve against
            // it.
            EXPECT_EQ(run.cwd, dir_.string());
            got.insert(run.args);
        }
        EXPECT_EQ(got, (std::multiset<std::vector<std::string>>{{"xdg-open", "config.ini"}, {"xdg-open", "."}}));

        // As a shell open would, a missing file fails at once.
        fs::remove(globals::config);
        // With the config file gone, btn10 fails inside the press itself instead of starting
        // xdg-open.
        EXPECT_THROW(press(w, "btn10"), tk::TclError);
    });
}

}  // namespace
}  // namespace vantrel::testing
