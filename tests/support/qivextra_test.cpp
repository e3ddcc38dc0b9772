// The self-closing box and the input window.

#include "support/qivextra.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "books/private_display.h"
#include "books/probe_reports.h"
#include "support/fake_ticker.h"
#include "support/gui_harness.h"
#include "tk/message_box.h"
#include "tk/ui_thread.h"

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;
using tk::UiThread;

// The fixture's ticker_ is a fake clock the tests advance by hand; its delays(), pending() and
// sleeps() show what code scheduled on it.
class QivTest : public GuiTest {
protected:
    PrivateDisplay display_;
    FakeTickerInUse ticker_;
    // The hidden roots of boxes, open or left behind.
    std::vector<std::string> roots() {
        std::vector<std::string> out;
        for (const tk::Obj& child : tcl()("winfo", "children", ".").elements())
            if (child.str().rfind(".box", 0) == 0) out.push_back(child.str());
        return out;
    }
    // Nothing waits to run later: neither a Tcl timer nor a call on the ticker.
    bool no_timers() { return tcl()("after", "info").str().empty() && ticker_->pending() == 0; }
    static bool up(const std::string& message) {
        // Runs on the UI thread through call, so the driver threads below can ask whether a box is
        // up.
        return UiThread::call([&] { return !box_showing(message).empty(); });
    }
    // A thread that, once the box showing `message` stands, runs `then` on
    // the UI thread (inside the box's own wait).
    static std::thread once_up(std::string message, std::function<void()> then) {
        // Both arguments are moved into the thread, so it does not depend on the caller's frame.
        return std::thread([message = std::move(message), then = std::move(then)] {
            eventually([&] { return up(message); });
            UiThread::call(then);
        });
    }
    // A zero wait only reports the state and never blocks.
    static bool ready(const std::future<void>& f) { return f.wait_for(0s) == std::future_status::ready; }
};

TEST_F(QivTest, EachKindShowsItsStandardBox) {
    // The default answer "ok" closes each box, so each call below returns.
    BoxAnswerer answerer;
    // Tcl-looking text must show unchanged in the box, which shows the message is passed as data.
    qiv_message_with_timeout("[exec touch X] $x {", "準備中", "info", 60000);
    qiv_message_with_timeout("w", "警告", "warning", 60000);
    qiv_message_with_timeout("e", "錯誤", "error", 60000);
    // Type and timeout are omitted here; the record shows this yields an information box.
    qiv_message_with_timeout("only a message and a title", "t");
    EXPECT_EQ(answerer.boxes(), (std::vector<BoxRecord>{
                                    {"準備中", "[exec touch X] $x {", "information"},
                                    {"警告", "w", "warning"},
                                    {"錯誤", "e", "error"},
                                    {"t", "only a message and a title", "information"},
                                }));
    EXPECT_TRUE(roots().empty());
}

TEST_F(QivTest, AnyOtherTypeShowsNothingAndSaysSo) {
    // Type matching is exact: case, a trailing space, an empty type and "question" are each
    // rejected.
    for (const char* type : {"Info", "", "question", "info "}) {
        ::testing::internal::CaptureStdout();
        qiv_message_with_timeout("m", "t", type, 60000);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  std::string("[qiv]Unknown usage. Use type 'info' or 'warning' or 'error' not ") + type + "\n");
        EXPECT_TRUE(roots().empty()) << type;
        EXPECT_TRUE(no_timers()) << type;
    }
}

TEST_F(QivTest, BoxDismissedEarlyLeavesNoTimerBehind) {
    BoxAnswerer answerer;
    size_t timers_while_open = 0;
    // The observer runs while the box is open, so it captures the one pending timeout timer.
    answerer.set_observer([&](const BoxRecord&) { timers_while_open = ticker_->pending(); });
    ::testing::internal::CaptureStdout();
    qiv_message_with_timeout("m", "t", "info", 60000);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(timers_while_open, 1u);
    // The only timer ever scheduled is the 60000 ms timeout, and answering the box cancelled it.
    EXPECT_EQ(ticker_->delays(), std::vector<std::chrono::milliseconds>{60000ms});
    EXPECT_TRUE(no_timers());
    EXPECT_TRUE(roots().empty());
}

TEST_F(QivTest, BoxLeftAloneClosesByItselfOnTime) {
    bool up_just_before = false;
    // At 9 ms the box must still stand; the final 1 ms reaches the 10 ms timeout and closes it.
    std::thread clock = once_up("m", [&] {
        ticker_->advance(9ms);
        up_just_before = !box_showing("m").empty();
        ticker_->advance(1ms);
    });
    ::testing::internal::CaptureStdout();
    qiv_message_with_timeout("m", "t", "warning", 10);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    clock.join();
    EXPECT_TRUE(up_just_before);
    // The clock stands at exactly 10 ms, so the box was closed by its timer and not by anything
    // later.
    EXPECT_EQ(ticker_->now(), 10ms);
    EXPECT_TRUE(no_timers());
    EXPECT_TRUE(roots().empty());
}

// Zero and negative times close the box at the loop's next turn.
TEST_F(QivTest, TimeOfZeroOrLessClosesAtOnce) {
    // Both 0 and -5 are scheduled as a 1 ms delay (see the delays below), which a 1 ms advance
    // fires.
    for (int timeout : {0, -5}) {
        std::thread clock = once_up("m", [&] { ticker_->advance(1ms); });
        qiv_message_with_timeout("m", "t", "info", timeout);
        clock.join();
    }
    EXPECT_EQ(ticker_->delays(), (std::vector<std::chrono::milliseconds>{1ms, 1ms}));
    EXPECT_TRUE(no_timers());
    EXPECT_TRUE(roots().empty());
}

TEST_F(QivTest, FailureWhileShowingIsPrintedAndCleanedUp) {
    // With the error icon removed, building the box fails, which makes the failure path run.
    tcl()("image", "delete", "::tk::icons::error");
    ::testing::internal::CaptureStdout();
    qiv_message_with_timeout("m", "t", "error", 60000);
    // The Tcl error text is printed after the "[qiv]Exception: " prefix, and no timer or hidden
    // root stays behind.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[qiv]Exception: image \"::tk::icons::error\" doesn't exist\n");
    EXPECT_TRUE(no_timers());
    EXPECT_TRUE(roots().empty());
}

TEST_F(QivTest, WorkerWaitsUntilItsBoxHasClosed) {
    // The worker blocks inside the call; this thread pumps events so the box can be built for it.
    auto worker = std::async(std::launch::async, [] { qiv_message_with_timeout("from a worker", "t", "info", 60000); });
    ASSERT_TRUE(pump_until([] { return !box_showing("from a worker").empty(); }));
    // While the box stands, the worker has not returned.
    EXPECT_FALSE(ready(worker));
    tcl()(box_showing("from a worker") + ".ok", "invoke");
    ASSERT_TRUE(pump_until([&] { return ready(worker); }));
    worker.get();
    EXPECT_TRUE(roots().empty());
}

// The UI thread waits in a long box; meanwhile a worker's short box and a
// standard box come and go. None of them closes another.
TEST_F(QivTest, SeveralBoxesOpenAtOnceEachCloseOnTheirOwn) {
    std::vector<std::string> seen;
    // The driver runs while the UI thread is inside the long box's own wait, and each step goes
    // through UiThread::call.
    std::exception_ptr failure;
    std::atomic<bool> driven{false};
    std::thread driver([&] {
        try {
            if (!eventually([&] { return up("long"); })) throw std::runtime_error("no long box");
            auto short_box = std::async(std::launch::async, [] { qiv_message_with_timeout("short", "t", "info", 10); });
            auto standard = std::async(std::launch::async, [] { tk::show_info("t", "standard"); });
            if (!eventually([&] { return up("short"); })) throw std::runtime_error("no short box");
            // Firing the short box's 10 ms timer on the UI thread must close only that box.
            UiThread::call([&] { ticker_->advance(10ms); });
            if (short_box.wait_for(10s) != std::future_status::ready)
                throw std::runtime_error("short box never closed");
            if (!eventually([&] { return up("standard"); })) throw std::runtime_error("no standard box");
            seen.push_back(std::string("after the short box timed out: long ") + (up("long") ? "up" : "gone"));
            UiThread::call([] { UiThread::interp()(box_showing("standard") + ".ok", "invoke"); });
            if (standard.wait_for(10s) != std::future_status::ready)
                throw std::runtime_error("standard box never closed");
            seen.push_back(std::string("after the standard box was answered: long ") + (up("long") ? "up" : "gone"));
            UiThread::call([] { UiThread::interp()(box_showing("long") + ".ok", "invoke"); });
        } catch (...) {
            failure = std::current_exception();
        }
        driven = true;
    });
    // This blocks until the driver presses ok on the long box.
    qiv_message_with_timeout("long", "t", "info", 60000);
    // Should the long box have closed early, the driver still needs the UI thread.
    EXPECT_TRUE(pump_until([&] { return driven.load(); }, 30));
    driver.join();
    if (failure) std::rethrow_exception(failure);
    EXPECT_EQ(seen, (std::vector<std::string>{"after the short box timed out: long up",
                                              "after the standard box was answered: long up"}));
    EXPECT_TRUE(roots().empty());
    EXPECT_TRUE(no_timers());
}

// The form that does not wait: back while the box stands, told once it has closed.
TEST_F(QivTest, StartedBoxReturnsAtOnceAndTellsWhenItHasClosed) {
    int closed = 0;
    // The start form returns at once, and the callback runs as soon as the box is closed, inside
    // the invoke below.
    qiv_start_message_with_timeout("started", "t", "error", 60000, [&] { ++closed; });
    ASSERT_TRUE(pump_until([] { return !box_showing("started").empty(); }));
    EXPECT_EQ(closed, 0);
    tcl()(box_showing("started") + ".ok", "invoke");
    EXPECT_EQ(closed, 1);

    // From a worker: back once the UI thread has made the box; its time-out closes it.
    std::atomic<int> closed_by_timer{0};
    auto worker = std::async(std::launch::async, [&] {
        // From a worker, the call returns once the UI thread has built the box.
        qiv_start_message_with_timeout("timed", "t", "info", 10, [&] { ++closed_by_timer; });
    });
    ASSERT_TRUE(pump_until([&] { return ready(worker); }));
    worker.get();
    // 9 ms is not yet the 10 ms timeout; the next 1 ms fires it and the callback runs once.
    ticker_->advance(9ms);
    EXPECT_EQ(closed_by_timer, 0);
    ticker_->advance(1ms);
    EXPECT_EQ(closed_by_timer, 1);

    ::testing::internal::CaptureStdout();
    // An unknown type prints the usage line and still calls the callback, so `closed` goes from 1
    // to 2.
    qiv_start_message_with_timeout("m", "t", "Info", 60000, [&] { ++closed; });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[qiv]Unknown usage. Use type 'info' or 'warning' or 'error' not Info\n");
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(roots().empty());
    EXPECT_TRUE(no_timers());
}

TEST_F(QivTest, InputWindowClosesOnSendAndLeavesTheTextInTheVariable) {
    // Text with Tcl metacharacters and an empty string are each sent through the window.
    for (std::string typed : {"新的文字 [x] $y", ""}) {
        tcl()("set", "::answer", "old");
        qiv_input_window(".", "::answer", "輸入", "請輸入名稱", "送出");
        std::string w;
        for (const tk::Obj& child : tcl()("winfo", "children", ".").elements())
            if (child.str().rfind(".input_window", 0) == 0) w = child.str();
        ASSERT_NE(w, "");
        tcl()("update");
        EXPECT_EQ(tcl()("wm", "title", w).str(), "輸入");
        // Only the size is checked, because the window's position varies.
        EXPECT_EQ(tcl()("winfo", "geometry", w).str().substr(0, 8), "400x200+");
        EXPECT_EQ(tcl()("wm", "resizable", w).str(), "0 0");
        // The window holds the grab while open; after send the grab is released and the variable
        // holds exactly what was typed.
        EXPECT_EQ(tcl()("grab", "current").str(), w);
        EXPECT_EQ(tcl()(w + ".input_info", "cget", "-text").str(), "請輸入名稱");
        EXPECT_EQ(tcl()(w + ".send_button", "cget", "-text").str(), "送出");
        EXPECT_EQ(tcl()(w + ".input_box", "get").str(), "old");

        tcl()(w + ".input_box", "delete", 0, "end");
        tcl()(w + ".input_box", "insert", 0, typed);
        tcl()(w + ".send_button", "invoke");
        EXPECT_EQ(tcl()("winfo", "exists", w).str(), "0");
        EXPECT_EQ(tcl()("grab", "current").str(), "");
        EXPECT_EQ(tcl()("set", "::answer").str(), typed);
    }
}

}  // namespace
}  // namespace vantrel::testing
