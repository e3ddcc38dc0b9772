// The main window built by Tessary::main, inspected while its loop runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "core/config_fixture.h"
#include "core/tessary.h"
#include "books/private_display.h"
#include "support/event_failure.h"
#include "support/gui_harness.h"
#include "tk/ui_thread.h"

namespace vantrel {
namespace {

using testing::BoxAnswerer;
using testing::BoxRecord;
using testing::EventFailure;
using tk::UiThread;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets a fresh Tessary on top of the config folder fixture and runs its main window
// through run; the app is destroyed in TearDown before the folder fixture's own teardown.
class MainWindowTest : public testing::ConfigFolder {
protected:
    // Tests here force the focus and read the stacking order: not on a shared display.
    testing::PrivateDisplay display_;
    void SetUp() override {
        ConfigFolder::SetUp();
        app_ = std::make_unique<Tessary>(std::vector<std::string>{"vantrel"}, Tessary::Stage::state);
    }
    void TearDown() override {
        app_.reset();
        ConfigFolder::TearDown();
    }

    // Runs the main window; `inspect` runs on the UI thread once the window is
    // up, then the window is destroyed, which ends the loop.
    void run(const std::function<void(Tessary&, tk::Interp&)>& inspect) {
        // The inspected Tessary is this fixture's app_, so state set on app_ before run is what
        // the window starts with.
        testing::run_main_window(*app_, [&] { inspect(*app_, UiThread::interp()); });
    }

    // at() throws on an index past the list instead of reading beyond it.
    static std::string fill_of(Tessary& app, size_t i) { return app.btn_list.at(i)->fill_color(); }
    static int picture_items(tk::Interp& tcl, Tessary& app) {
        // Counts every item on main_label's canvas; the tests read 0 as colour mode and 1 as one
        // picture shown.
        return static_cast<int>(tcl(*app.main_label, "find", "withtag", "all").elements().size());
    }

    std::unique_ptr<Tessary> app_;
};

TEST_F(MainWindowTest, TemplateOnlyStartHasTheDefaultColoursAndNoPicture) {
    run([&](Tessary& app, tk::Interp& tcl) {
        EXPECT_EQ(tcl(*app.main_label, "cget", "-background").str(), "#ffffff");
        EXPECT_EQ(tcl(*app.tool_bar, "cget", "-background").str(), "#ffb60a");
        EXPECT_EQ(picture_items(tcl, app), 0);
        ASSERT_EQ(app.btn_list.size(), 6u);
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(fill_of(app, i), "#ffffff");
        // Grid: row 0 takes the extra room and keeps at least 750 px; the tool bar at least 50.
        EXPECT_EQ(tcl("grid", "rowconfigure", ".", 0, "-minsize").to_int(), 750);
        EXPECT_EQ(tcl("grid", "rowconfigure", ".", 1, "-minsize").to_int(), 50);
        EXPECT_EQ(tcl("grid", "columnconfigure", ".", 0, "-minsize").to_int(), 1280);
        // At the default size the canvas gets exactly its row minimum, so row 0 has no extra room
        // to take.
        EXPECT_EQ(tcl("winfo", "height", *app.main_label).to_int(), 750);
    });
    // Checked after run returns, so it sees what the whole start and shutdown left in the folder.
    EXPECT_TRUE(bytes().has_value());
}

TEST_F(MainWindowTest, RepeatedNamesWarnBeforeTheCanvasIsBuilt) {
    // Two entries share the name Book and one does not; all three are still listed, and the repeat
    // raises one warning box followed by one information box.
    put("Add>{Book}~{/a}\r\nAdd>{Book}~{/b}\r\nAdd>{Other}~{/c}\r\n");
    BoxAnswerer answerer("ok");
    std::vector<bool> canvas_at_box;
    answerer.set_observer([&](const BoxRecord&) {
        // The observer runs as each box comes up; recording whether .main_label exists then shows
        // that both boxes came before the canvas was built.
        canvas_at_box.push_back(UiThread::interp()("winfo", "exists", ".main_label").str() == "1");
    });
    run([&](Tessary& app, tk::Interp&) { EXPECT_EQ(app.book_name_list.copy().size(), 3u); });
    auto boxes = answerer.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "警告");
    EXPECT_EQ(boxes[0].message, "已在設定檔中檢測到重名的電子書!");
    EXPECT_EQ(boxes[1].title, "資訊");
    EXPECT_EQ(boxes[1].message, "多個重名電子書可能會導致本程式無法正常解析或取得電子書資訊。請檢查設定檔並刪除重名的項目。");
    EXPECT_EQ(canvas_at_box, (std::vector<bool>{false, false}));
}

// The boxes of the start belong to the main window: each stands above it
// from its first appearance, though the window is not mapped yet when the
// first box is made.
TEST_F(MainWindowTest, BoxesOfTheStartStandAboveTheMainWindow) {
    // Besides the repeated names, the icon path points at a file that is not an icon, which adds
    // an error box ahead of the two boxes about names.
    put("Add>{Book}~{/a}\r\nAdd>{Book}~{/b}\r\n");
    put(dir_ / "damaged.ico", "not an icon");
    app_->textures->tessary = (dir_ / "damaged.ico").string();
    BoxAnswerer answerer("ok");
    std::vector<std::string> seen;
    answerer.set_observer([&](const BoxRecord& record) {
        tk::Interp& tcl = UiThread::interp();
        const std::string box = testing::box_showing(record.message);
        std::vector<std::string> order;
        // wm stackorder lists toplevels from lowest to highest, so the main window before the box
        // in this list means the box stands above it.
        for (const tk::Obj& w : tcl("wm", "stackorder", ".").elements()) order.push_back(w.str());
        const auto main_at = std::find(order.begin(), order.end(), ".");
        const auto box_at = std::find(order.begin(), order.end(), box);
        seen.push_back(record.title +
                       (main_at != order.end() && box_at != order.end() && main_at < box_at
                            ? " above"
                            : " not above: " + ::testing::PrintToString(order)) +
                       " transient for " + tcl("wm", "transient", box).str());
    });
    // Nothing to inspect: all three boxes come during the start, before the callback runs.
    run([&](Tessary&, tk::Interp&) {});
    EXPECT_EQ(seen, (std::vector<std::string>{"錯誤 above transient for .", "警告 above transient for .",
                                              "資訊 above transient for ."}));
}

// "打開視窗" and "show_window" on a window that is shown but covered bring it
// to the front with the focus.
TEST_F(MainWindowTest, ShowingAShownWindowBringsItToTheFront) {
    // A full-size toplevel with an entry is put over the main window and given the focus, so
    // show_window has to both raise "." and take the focus back.
    run([&](Tessary& app, tk::Interp& tcl) {
        tcl("toplevel", ".cover");
        tcl("wm", "geometry", ".cover", "1280x800+0+0");
        tcl("entry", ".cover.e");
        tcl("pack", ".cover.e");
        tcl("update");
        tcl("focus", "-force", ".cover.e");
        tcl("update");
        // The last entry of the stack order is the topmost window; this precondition makes sure
        // the cover really is on top before show_window runs.
        ASSERT_EQ(tcl("lindex", tcl("wm", "stackorder", "."), "end").str(), ".cover");
        app.show_window();
        // Raising goes through the window manager and is not immediate, so events are pumped until
        // "." is last, with 10 passed as the limit.
        ASSERT_TRUE(testing::pump_until(
            tcl, [&] { return tcl("lindex", tcl("wm", "stackorder", "."), "end").str() == "."; }, 10));
        // winfo toplevel maps the focused widget to its toplevel, so focus on "." or on any widget
        // inside it passes.
        EXPECT_EQ(tcl("winfo", "toplevel", tcl("focus")).str(), ".");
    });
}

// One bad background: the name under dir_ to configure, and the title and message of the single
// box it must give.
struct BadBackground {
    std::string file, title, message;
    // Only the file name is printed when gtest reports a parameter.
    friend void PrintTo(const BadBackground& b, std::ostream* os) { *os << b.file; }
};

class BadBackgroundTest : public MainWindowTest, public ::testing::WithParamInterface<BadBackground> {};

// The folder holds a text file, a subfolder and a symlink named loop that points to itself, so
// every parameter resolves to something that exists but is no picture, or that cannot be examined.
TEST_P(BadBackgroundTest, GivesItsMessageAndTheCanvasShowsItsColour) {
    put(dir_ / "notes.txt", "not a picture");
    fs::create_directory(dir_ / "folder");
    fs::create_symlink("loop", dir_ / "loop");
    // The colour line tells which colour the canvas must show when the picture is refused.
    put("SetBackground>{\"" + (dir_ / GetParam().file).string() + "\"}\r\nSetBackgroundColor>{\"#336699\"}\r\n");
    BoxAnswerer answerer("ok");
    run([&](Tessary& app, tk::Interp& tcl) {
        EXPECT_FALSE(app.main_label_background_path.has_value());
        EXPECT_EQ(picture_items(tcl, app), 0);
        EXPECT_EQ(tcl(*app.main_label, "cget", "-background").str(), "#336699");
    });
    // Exactly one box for each bad path, whatever kind of failure it is.
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].title, GetParam().title);
    EXPECT_EQ(answerer.boxes()[0].message, GetParam().message);
}

// Tests are named by index, since file names with dots, slashes or 300 characters are not valid
// gtest names; the last name is longer than the 255-byte name limit of common file systems.
INSTANTIATE_TEST_SUITE_P(Backgrounds, BadBackgroundTest,
                         ::testing::Values(BadBackground{"missing.jpg", "錯誤", "指定背景文件不存在!"},
                                           BadBackground{"notes.txt", "警告", "指定的背景圖片可能已損壞"},
                                           BadBackground{"folder", "警告", "指定的背景圖片可能已損壞"},
                                           // Paths that cannot even be examined.
                                           BadBackground{"loop", "錯誤", "指定背景文件不存在!"},
                                           BadBackground{"loop/IMG.JPG", "錯誤", "指定背景文件不存在!"},
                                           BadBackground{std::string(300, 'x') + ".jpg", "錯誤",
                                                         "指定背景文件不存在!"}),
                         [](const auto& info) { return std::to_string(info.index); });

// Handlers of the main window that fail as the program runs: each failure is
// reported on standard error; no box comes up and the window goes on.
TEST_F(MainWindowTest, FailedHandlersAreReportedOnStandardErrorWithoutABox) {
    // A private copy of the asset, so the resize case can delete it without touching the shared
    // asset folder.
    const std::string picture = (dir_ / "picture.jpg").string();
    fs::copy_file(std::string(VANTREL_ASSETS_DIR) + "/IMG_0228.JPG", picture);
    put("SetBackground>{\"" + picture + "\"}\r\n");
    // A click on a picture button, as the pointer gives it.
    auto click = [](const std::string& button) {
        // ButtonRelease-1 at 5,5 lands inside the button, as a real click's release would.
        return [button](tk::Interp& tcl) { tcl("event", "generate", button, "<ButtonRelease-1>", "-x", 5, "-y", 5); };
    };
    // A name for the trace, a spoil step that breaks something, a trigger that makes the event,
    // text the report must contain, and whether the focus must stay where it was.
    struct Case {
        const char* name;
        std::function<void()> spoil;  // what goes wrong, once the window is up
        std::function<std::function<void(tk::Interp&)>(Tessary&)> trigger;
        std::string told;         // in the message of the report
        bool keeps_focus = true;  // false: the handler shows its window before it fails
    } cases[] = {
        {"refresh with a line of three parts", [&] { put("Add>{a}~{b}~{c}\r\n"); },
         [&](Tessary&) {
             // The tool bar's third button.
             return [click](tk::Interp& tcl) {
                 // Index 2 of .tool_bar's children is taken to be the refresh button that rereads
                 // the spoiled config.
                 click(tcl("lindex", tcl("winfo", "children", ".tool_bar"), 2).str())(tcl);
             };
         },
         "Add>{a}~{b}~{c}"},
        {"OpenBook with config.ini a folder",
         [&] {
             fs::remove(globals::config);
             // Replacing the config file with a folder of the same name makes reading it fail with
             // the system's "Is a directory" text, which the report must carry.
             fs::create_directory(globals::config);
         },
         [&](Tessary& app) { return click(app.btn_list.at(0)->path()); }, "Is a directory", false},
        {"resize after the picture was deleted", [&] { fs::remove(picture); },
         [&](Tessary&) { return [](tk::Interp& tcl) { tcl("wm", "geometry", ".", "1400x900"); }; }, "picture.jpg"},
    };
    BoxAnswerer answerer("ok");
    run([&](Tessary& app, tk::Interp& tcl) {
        // The cases run in order in one window, so each spoil stays in place while the next case
        // runs.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            c.spoil();
            // The box count is taken before each trigger, so any box the handler brings up shows
            // as a rise.
            const size_t boxes = answerer.boxes().size();
            EventFailure failure = testing::run_as_event(c.trigger(app));
            EXPECT_FALSE(failure.error_dialog);
            // A report has the background error prefix, the case's own text, a CXX error code and
            // the note that a bound command failed.
            EXPECT_NE(failure.err.find("background error: "), std::string::npos) << failure.err;
            EXPECT_NE(failure.err.find(c.told), std::string::npos) << failure.err;
            EXPECT_NE(failure.err.find("\nerrorcode: CXX "), std::string::npos) << failure.err;
            EXPECT_NE(failure.err.find("(command bound to event)"), std::string::npos) << failure.err;
            EXPECT_EQ(answerer.boxes().size(), boxes);
            // The OpenBook case shows its window before it fails, so the focus may move and is not
            // compared.
            if (c.keeps_focus) {
                EXPECT_EQ(failure.focus_after, failure.focus_before);
            }
            EXPECT_EQ(tcl("winfo", "exists", ".").str(), "1");
        }
    });
}

TEST_F(MainWindowTest, PictureModeKeepsOnePictureAndLeavesTheButtonsAlone) {
    put("SetBackground>{\"" + std::string(VANTREL_ASSETS_DIR) + "/IMG_0228.JPG\"}\r\n");
    run([&](Tessary& app, tk::Interp& tcl) {
        EXPECT_EQ(picture_items(tcl, app), 1);
        for (const char* size : {"1300x820", "1400x900", "1280x800"}) {
            tcl("wm", "geometry", ".", size);
            tcl("update");
            // Called after each update, so it works from the window size just set.
            app.resize_main_label(true);
        }
        EXPECT_EQ(picture_items(tcl, app), 1);
        // With a single item on the canvas, "all" yields that item's image.
        std::string image = tcl(*app.main_label, "itemcget", "all", "-image").str();
        // The picture is scaled to the label's stored size, not left at the file's own size.
        EXPECT_EQ(tcl("image", "width", image).to_int(), *app.main_label_width);
        EXPECT_EQ(tcl("image", "height", image).to_int(), *app.main_label_height);
        // Only the shown picture is alive: the earlier ones were released.
        int photos = 0;
        for (const tk::Obj& name : tcl("image", "names").elements())
            if (tcl("image", "inuse", name).to_bool() && tcl("image", "width", name).to_int() >= 1280) ++photos;
        EXPECT_EQ(photos, 1);
        // Picture mode leaves every button white.
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(fill_of(app, i), "#ffffff");
    });
}

TEST_F(MainWindowTest, ColourRedrawRecoloursCanvasAndAllSixButtons) {
    run([&](Tessary& app, tk::Interp& tcl) {
        // The theme colour is set directly, and the redraw gives it to the canvas and to both the
        // fill and the backdrop of every button.
        app.themes->main_label_background_color = "#224466";
        app.resize_main_label(true);
        EXPECT_EQ(tcl(*app.main_label, "cget", "-background").str(), "#224466");
        for (auto& b : app.btn_list) {
            EXPECT_EQ(b->fill_color(), "#224466");
            EXPECT_EQ(b->backdrop_color(), "#224466");
        }
    });
}

TEST_F(MainWindowTest, ResetThenResizeStaysWhite) {
    put("SetBackground>{\"" + std::string(VANTREL_ASSETS_DIR) + "/IMG_0228.JPG\"}\r\n");
    run([&](Tessary& app, tk::Interp& tcl) {
        ::testing::internal::CaptureStdout();
        app.reset_main_label();
        // reset_main_label prints the colour it restores, and gtest captures that output here.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "#ffffff\n");
        tcl("wm", "geometry", ".", "1350x850");
        tcl("update");
        app.resize_main_label();
        // The later resize brings no picture back: the reset dropped the background, and the theme
        // colour stays unset.
        EXPECT_EQ(picture_items(tcl, app), 0);
        EXPECT_EQ(tcl(*app.main_label, "cget", "-background").str(), "#ffffff");
        for (auto& b : app.btn_list) EXPECT_EQ(b->fill_color(), "#ffffff");
        EXPECT_FALSE(app.themes->main_label_background_color.has_value());
    });
}

TEST_F(MainWindowTest, ToolBarColourChangesTheBarOnly) {
    run([&](Tessary& app, tk::Interp& tcl) {
        // The new colour goes on the widget and into themes; Tk refuses a name it cannot parse as
        // a colour with a TclError.
        app.change_tool_bar_color("#123456");
        EXPECT_EQ(tcl(*app.tool_bar, "cget", "-background").str(), "#123456");
        EXPECT_EQ(app.themes->tool_bar_color, "#123456");
        EXPECT_THROW(app.change_tool_bar_color("not-a-colour"), tk::TclError);
    });
}

}  // namespace
}  // namespace vantrel
