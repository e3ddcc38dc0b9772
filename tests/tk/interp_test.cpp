/*
 * Tests the Tcl interpreter wrapper under the GuiTest harness. Values pass into commands, widgets
 * and variables as single words and are never run as script. Lists keep their elements, and C++
 * callbacks become Tcl commands. Failures become TclError, or a report on standard error when they
 * happen inside an event. Tcl works inside each test's own folder, so an exec touch that did run
 * would leave X or Y where the tests look.
 */
#include <filesystem>
#include <fstream>

#include "support/event_failure.h"
#include "support/gui_harness.h"
#include "support/temp_folder.h"
#include "tk/error.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

class InterpTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // dir_ takes the process back out of it when it ends.
        tcl()("cd", dir_.string());
    }
    TempFolder dir_{"vantrel-interp"};
};

// Each text goes in as a label option, a window title and a variable, and must read back
// unchanged. Had any of them been evaluated, its exec would have created X or Y in dir_.
TEST_F(InterpTest, TextWithTclMetacharactersShowsLiterallyAndRunsNothing) {
    const std::string texts[] = {"[exec touch X]", "$x", "{", "}", "\\", "a\\nb", "{a} $b [exec touch Y] \\"};
    for (const std::string& text : texts) {
        std::string label = tcl().new_window_path(".", "label");
        tcl()("label", label, "-text", text);
        EXPECT_EQ(tcl()(label, "cget", "-text").str(), text);
        tcl()("wm", "title", ".", text);
        EXPECT_EQ(tcl()("wm", "title", ".").str(), text);
        tcl().set_var("shown", text);
        EXPECT_EQ(tcl().var("shown").str(), text);
    }
    EXPECT_FALSE(fs::exists(dir_ / "X"));
    EXPECT_FALSE(fs::exists(dir_ / "Y"));
}

// Tcl must count five elements as well, the empty one included.
TEST_F(InterpTest, ListsKeepTheirElementsExactly) {
    std::vector<std::string> items{"a b", "{", "[exec touch X]", "", "\\"};
    tk::Obj list = tk::Obj::list(items);
    std::vector<std::string> back;
    for (const tk::Obj& o : list.elements()) back.push_back(o.str());
    EXPECT_EQ(back, items);
    EXPECT_EQ(tcl()("llength", list).to_int(), 5);
}

// Index 0 is the command's own name, so str(1) and str(2) are the two words passed after it.
TEST_F(InterpTest, CommandFromLambdaGetsItsWordsAndReturnsItsValue) {
    std::string name = tcl().command([](const tk::CallArgs& args) { return tk::Obj(args.str(1) + "|" + args.str(2)); });
    EXPECT_EQ(tcl()(name, "[exec touch X]", "$y").str(), "[exec touch X]|$y");
    EXPECT_FALSE(fs::exists(dir_ / "X"));
}

// The thrown message becomes what() of the TclError. catch returning 1 shows it is an ordinary Tcl
// error, and the expr after it shows the interpreter still answers.
TEST_F(InterpTest, ExceptionInCommandBecomesTclErrorAndTheProgramGoesOn) {
    std::string name = tcl().command([](const tk::CallArgs&) -> tk::Obj { throw std::runtime_error("handler failed"); });
    try {
        tcl()(name);
        FAIL() << "no error";
    } catch (const tk::TclError& e) {
        EXPECT_STREQ(e.what(), "handler failed");
    }
    EXPECT_EQ(tcl()("catch", tk::Obj::list({name})).to_int(), 1);
    EXPECT_EQ(tcl()("expr", "1+1").str(), "2");
}

// A handler that fails while the loop runs: the toolkit's one report goes to
// standard error with the error's kind, message and chain of calls; no box
// comes up, and later events are still handled.
TEST_F(InterpTest, FailedEventHandlerIsReportedOnStandardErrorAndTheProgramGoesOn) {
    // The fragments are searched in order, each after the end of the previous match. That checks
    // their order as well as their presence.
    struct Case {
        const char* name;
        std::function<void()> body;
        std::vector<std::string> told;  // in the report, in this order
    } cases[] = {
        {"C++ error",
         [] { throw std::runtime_error("handler failed"); },
         {"background error: handler failed\n", "errorcode: CXX std::runtime_error\n", "handler failed",
          "\"after\" script"}},
        {"failed command inside",
         [] { tk::UiThread::interp()("image", "create", "photo", "-file", "/nonexistent/picture.png"); },
         {"background error: couldn't open \"/nonexistent/picture.png\"", "errorcode: POSIX ENOENT",
          "while executing\n\"image create photo -file /nonexistent/picture.png\"", "invoked from within",
          "\"after\" script"}},
    };
    const std::string top = tcl().new_window_path(".", "top");
    tcl()("toplevel", top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string button = tcl().new_window_path(top, "b");
        tcl()("ttk::button", button, "-command", tcl().command(c.body));
        bool later = false;
        // Both after-0 scripts are queued before the loop runs, the button press first. So later
        // being set shows that an event after the failing one was still handled.
        EventFailure run = run_as_event([&](tk::Interp& tcl) {
            tcl("after", 0, tk::Obj::list({button, "invoke"}));
            tcl("after", 0, tcl.command([&] { later = true; }));
        });
        EXPECT_FALSE(run.error_dialog);
        EXPECT_EQ(tcl()("winfo", "exists", ".bgerrorDialog").str(), "0");
        size_t at = 0;
        for (const std::string& part : c.told) {
            size_t found = run.err.find(part, at);
            EXPECT_NE(found, std::string::npos) << part << "\nin:\n" << run.err;
            if (found != std::string::npos) at = found + part.size();
        }
        EXPECT_TRUE(later);
    }
}

// After reset, the lambda holds the only shared_ptr. The weak_ptr expiring on destroy shows the
// state went with the owner window top, and info commands shows the command went too.
TEST_F(InterpTest, CommandStateIsFreedWithItsOwnerWindow) {
    auto token = std::make_shared<int>(7);
    std::weak_ptr<int> watch = token;
    std::string top = tcl().new_window_path(".", "top");
    tcl()("toplevel", top);
    std::string name = tcl().command([token](const tk::CallArgs&) { return tk::Obj(*token); }, top);
    token.reset();
    EXPECT_EQ(tcl()(name).to_int(), 7);
    EXPECT_FALSE(watch.expired());
    tcl()("destroy", top);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(tcl()("info", "commands", name).str(), "");
}

// "12x" and an unbalanced brace throw instead of giving part of a value. element(3) past the end
// throws, unlike the real empty element at index 2.
TEST_F(InterpTest, ConversionsRefuseValuesOfAnotherShape) {
    EXPECT_EQ(tk::Obj("12").to_int(), 12);
    EXPECT_THROW(tk::Obj("12x").to_int(), tk::TclError);
    EXPECT_THROW(tk::Obj("{").elements(), tk::TclError);
    const tk::Obj list = tk::Obj::list({"a", "書 \xF0\x9F\x93\x9A", ""});
    EXPECT_EQ(list.element(1).str(), "書 \xF0\x9F\x93\x9A");
    EXPECT_EQ(list.element(2).str(), "");
    EXPECT_THROW(list.element(3), tk::TclError);
    EXPECT_THROW(tk::Obj("{").element(0), tk::TclError);
}

}  // namespace
}  // namespace vantrel::testing
