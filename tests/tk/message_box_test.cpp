/*
 * Tests the message box wrappers: the title, text and icon of each kind, yes/no answers, boxes
 * asked for from worker threads, two boxes open at once, and a question closed without its
 * buttons. BoxAnswerer records and answers boxes by itself. Where a test must click, a driver
 * thread polls through the UI thread for the box showing a message and invokes its button.
 * Meanwhile the test thread stays blocked inside the call that opened the box.
 */
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "support/gui_harness.h"
#include "tk/message_box.h"

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

class MessageBoxTest : public GuiTest {
protected:
    // Asks box_showing on the UI thread through UiThread::call. An empty result means no box with
    // that message is showing.
    static bool up(const std::string& message) {
        return tk::UiThread::call([&] { return !box_showing(message).empty(); });
    }
    // Polls every 10 ms for up to 60 s. It returns false on timeout, so a box that never comes
    // fails the test instead of hanging it.
    static bool eventually(const std::function<bool()>& pred) {
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(10ms))
            if (pred()) return true;
        return false;
    }
    // The button's window is the box's path, then ".", then the button name. It is invoked on the
    // UI thread, as a click would be.
    static void press(const std::string& message, const std::string& button) {
        tk::UiThread::call([&] { tk::UiThread::interp()(box_showing(message) + "." + button, "invoke"); });
    }
};

// The brackets, dollar and brace must reach the box exactly as written.
TEST_F(MessageBoxTest, EachKindShowsItsTitleTextAndIcon) {
    BoxAnswerer answerer("ok");
    tk::show_info("資訊", "[exec touch X] $x {");
    tk::show_warning("警告", "w");
    tk::show_error("錯誤", "e");
    EXPECT_EQ(answerer.boxes(), (std::vector<BoxRecord>{
                                    {"資訊", "[exec touch X] $x {", "information"},
                                    {"警告", "w", "warning"},
                                    {"錯誤", "e", "error"},
                                }));
}

TEST_F(MessageBoxTest, YesNoGivesTheAnswer) {
    BoxAnswerer answerer("yes");
    EXPECT_TRUE(tk::ask_yes_no("q", "yes?"));
    answerer.set_answer("no");
    EXPECT_FALSE(tk::ask_yes_no("q", "no?"));
    EXPECT_EQ(answerer.boxes().at(0).icon, "question");
}

// The worker blocks in ask_yes_no, so this thread pumps events until the worker's future is ready.
// A single record then shows the box was shown once.
TEST_F(MessageBoxTest, BoxFromWorkerIsShownByUiThreadAndTheWorkerWaits) {
    BoxAnswerer answerer("yes");
    auto answer = std::async(std::launch::async, [] { return tk::ask_yes_no("問題", "from a worker"); });
    ASSERT_TRUE(pump_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(answer.get());
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].message, "from a worker");
}

// The UI thread waits on a question; a worker's box on the same parent comes
// and goes meanwhile. Neither box closes or answers for the other.
TEST_F(MessageBoxTest, BoxesOpenAtOnceEachEndOnlyTheirOwnWait) {
    std::vector<std::string> seen;
    std::exception_ptr failure;
    std::atomic<bool> driven{false};
    // Records whether the first box is still up after the second appears and after it is answered,
    // then answers no to the first. Any exception is kept to rethrow after join. driven is set in
    // every case, so the pump below stops.
    std::thread driver([&] {
        try {
            if (!eventually([] { return up("first"); })) throw std::runtime_error("no first box");
            auto second = std::async(std::launch::async, [] { tk::show_warning("t", "second"); });
            if (!eventually([] { return up("second"); })) throw std::runtime_error("no second box");
            seen.push_back(std::string("second up, first ") + (up("first") ? "up" : "gone"));
            press("second", "ok");
            if (second.wait_for(10s) != std::future_status::ready) throw std::runtime_error("second never returned");
            seen.push_back(std::string("second answered, first ") + (up("first") ? "up" : "gone"));
            press("first", "no");
        } catch (...) {
            failure = std::current_exception();
        }
        driven = true;
    });
    // This blocks until the driver presses no, which is why the answer must be false.
    const bool answer = tk::ask_yes_no("q", "first");
    EXPECT_TRUE(pump_until([&] { return driven.load(); }, 30));
    driver.join();
    if (failure) std::rethrow_exception(failure);
    EXPECT_FALSE(answer);
    EXPECT_EQ(seen, (std::vector<std::string>{"second up, first up", "second answered, first up"}));
}

// A question closed other than by its buttons (the window manager's close
// button, or destroyed) answers no.
TEST_F(MessageBoxTest, QuestionClosedOtherwiseAnswersNo) {
    using Close = std::function<void(tk::Interp&, const std::string&)>;
    const std::vector<std::pair<std::string, Close>> ways{
        {"close button",
         [](tk::Interp& tcl, const std::string& box) {
             // What the window manager's WM_DELETE_WINDOW runs.
             std::vector<tk::Obj> handler = tcl("wm", "protocol", box, "WM_DELETE_WINDOW").elements();
             // Runs the registered handler list as one command, as the close button would.
             tcl.eval(handler);
         }},
        {"destroyed", [](tk::Interp& tcl, const std::string& box) { tcl("destroy", box); }},
    };
    for (const auto& [way, close] : ways) {
        SCOPED_TRACE(way);
        std::thread driver([&] {
            if (eventually([] { return up("closed"); }))
                tk::UiThread::call([&] { close(tk::UiThread::interp(), box_showing("closed")); });
        });
        EXPECT_FALSE(tk::ask_yes_no("q", "closed"));
        driver.join();
    }
}

}  // namespace
}  // namespace vantrel::testing
