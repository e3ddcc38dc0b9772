#include "tk/window_shown.h"

#include "support/event_failure.h"
#include "support/gui_harness.h"
#include "tk/error.h"

namespace vantrel::testing {
namespace {

class WindowShownTest : public GuiTest {
protected:
    // A top-level whose innermost widget is mapped only in the third wave: the
    // frame once the window is, the canvas once the frame is, the inner frame
    // once the canvas is.
    struct Tree {
        std::string top, inner;
    };
    Tree make_tree() {
        Tree t;
        t.top = tcl().new_window_path(".", "top");
        tcl()("toplevel", t.top);
        const std::string frame = t.top + ".frame", canvas = frame + ".canvas";
        t.inner = canvas + ".inner";
        tcl()("frame", frame);
        tcl()("grid", frame, "-sticky", "nsew");
        tcl()("canvas", canvas, "-width", 200, "-height", 100);
        tcl()("pack", canvas);
        tcl()("frame", t.inner, "-width", 40, "-height", 30, "-background", "red");
        tcl()("grid", t.inner);
        return t;
    }
    bool viewable(const std::string& w) { return tcl()("winfo", "viewable", w).to_int() == 1; }
};

// The work runs once, after the whole tree is mapped (a busy server may send
// its expose events later still); a later withdraw and show do not run it
// again. A withdrawn window does not hold it back, though it runs only once
// the window has its frame; a window destroyed first, or while it settles,
// drops it.
TEST_F(WindowShownTest, RunsOnceWhenTheWindowHasSettledOnTheScreen) {
    enum class Before { nothing, withdraw, destroy, destroy_when_inner_mapped };
    struct Case {
        const char* name;
        Before before;
        int runs;
        bool shown_then;   // every widget viewable when it ran
        bool framed_then;  // the window had its frame when it ran
    } cases[] = {
        {"shown", Before::nothing, 1, true, true},
        {"withdrawn", Before::withdraw, 1, false, true},
        {"destroyed before its map", Before::destroy, 0, false, false},
        {"destroyed while it settles", Before::destroy_when_inner_mapped, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t = make_tree();
        const bool destroy_when_inner_mapped = c.before == Before::destroy_when_inner_mapped;
        if (destroy_when_inner_mapped)
            tcl()("bind", t.inner, "<Map>", tcl().command([&] { tcl()("destroy", t.top); }));
        if (c.before == Before::withdraw) tcl()("wm", "withdraw", t.top);
        int runs = 0;
        bool shown_then = false, framed_then = false;
        tk::when_first_shown(tcl(), t.top, [&] {
            ++runs;
            shown_then = viewable(t.inner);
            framed_then = tcl()("wm", "frame", t.top).str() != "0x0";
        });
        if (c.before == Before::destroy) tcl()("destroy", t.top);

        if (c.runs > 0) {
            EXPECT_TRUE(pump_until([&] { return runs > 0; }));
        }
        tcl()("update");
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(shown_then, c.shown_then);
        EXPECT_EQ(framed_then, c.framed_then);
        if (c.before == Before::destroy || destroy_when_inner_mapped) {
            EXPECT_EQ(tcl()("winfo", "exists", t.top).str(), "0");
            continue;
        }

        tcl()("wm", "withdraw", t.top);
        tcl()("update");
        tcl()("wm", "deiconify", t.top);
        EXPECT_TRUE(pump_until([&] { return viewable(t.inner); }));
        tcl()("update");
        EXPECT_EQ(runs, c.runs);
        tcl()("destroy", t.top);
    }
}

TEST_F(WindowShownTest, FailingWorkIsReportedAsAHandlersError) {
    Tree t = make_tree();
    EventFailure run = run_as_event([&](tk::Interp& tcl) {
        tk::when_first_shown(tcl, t.top, [] { throw std::runtime_error("late work failed"); });
    });
    EXPECT_FALSE(run.error_dialog);
    EXPECT_NE(run.err.find("background error: late work failed"), std::string::npos) << run.err;
    tcl()("destroy", t.top);
}

TEST_F(WindowShownTest, UnknownWindowIsRefused) {
    EXPECT_THROW(tk::when_first_shown(tcl(), ".no_such_window", [] {}), tk::TclError);
}

}  // namespace
}  // namespace vantrel::testing
