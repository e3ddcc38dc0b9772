// The application object's scheduler thread on a fake clock: the notice
// window, the pause between books, the failed look-up, and the restart.

#include <gtest/gtest.h>

#include "scheduler_fixture.h"

namespace vantrel {
namespace {

using testing::BoxRecord;
using testing::occurrences;
using namespace std::chrono_literals;

constexpr const char* kStarted = "[排程] 參數解析完畢。 開始監控排程...\n";
constexpr const char* kRestarted = "排程已重新啟動!";

// A box and what stood on the screen while it was up.
struct Seen {
    std::string message;
    double elapsed;
    std::vector<std::string> notices;  // "title | label" of each notice window
};

class SchedulerThread : public testing::SchedulerApp {
protected:
    void SetUp() override {
        SchedulerApp::SetUp();
        boxes_->set_observer([this](const BoxRecord& box) {
            seen_.push_back({box.message, clock_->elapsed(), notices()});
            if (on_box_) on_box_(box);
        });
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const tk::Obj& child : tcl()("winfo", "children", ".").elements()) {
            const std::string w = child.str();
            if (w.rfind(".auto_open", 0) != 0) continue;
            out.push_back(tcl()("wm", "title", w).str() + " | " + tcl()(w + ".label", "cget", "-text").str());
        }
        return out;
    }
    std::vector<Seen> seen_errors() const {
        std::vector<Seen> out;
        for (const Seen& s : seen_)
            if (s.message != kRestarted) out.push_back(s);
        return out;
    }
    static std::string failed(const std::string& book) { return "無法開啟電子書 " + book + " \n 未知錯誤: "; }

    std::vector<Seen> seen_;
    std::function<void(const BoxRecord&)> on_box_;
};

TEST_F(SchedulerThread, OpensDueBooksBehindNoticeWindowsThreeSecondsApart) {
    put("Add>{X}~{/nonexistent/x}\r\nAdd>{Y}~{/nonexistent/y}\r\n"
        "AutoOpen>[X]~[FORMAT-A=Week:3Hour:8Min:0]\r\nAutoOpen>[Y]~[FORMAT-A=Week:3Hour:8Min:0]\r\n"
        "AutoOpen>[]~[FORMAT-A=Week:3Hour:8Min:0]\r\n");
    // Started before the start-up has read the file, it waits for that read.
    app().auto_book_thread.start();
    app().load_config();
    app().first_config_read.set();
    ASSERT_TRUE(settle(1));
    for (int i = 0; i < 59; ++i) ASSERT_NO_FATAL_FAILURE(step());

    auto errors = seen_errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message.rfind(failed("X"), 0), 0u) << errors[0].message;
    EXPECT_EQ(errors[0].elapsed, 0);
    EXPECT_EQ(errors[0].notices, std::vector<std::string>{"排程 | 正在打開電子書 X"});
    EXPECT_EQ(errors[1].message.rfind(failed("Y"), 0), 0u) << errors[1].message;
    EXPECT_EQ(errors[1].elapsed, 3);
    EXPECT_EQ(errors[1].notices, std::vector<std::string>{"排程 | 正在打開電子書 Y"});
    // The empty name is not in the book list: its notice closes at once, one
    // warning, and it is not tried again in that minute.
    EXPECT_TRUE(notices().empty());
    const std::string out = console();
    EXPECT_EQ(occurrences(out, kStarted), 1u) << out;
    EXPECT_EQ(occurrences(out, "執行 X (每週排程)\n"), 1u) << out;
    EXPECT_EQ(occurrences(out, "執行  (每週排程)\n"), 1u) << out;
    EXPECT_EQ(occurrences(out, "警告: 排程未知原因重置"), 1u) << out;
}

TEST_F(SchedulerThread, ARestartAskedWhileABookOpensWaitsForThatPassThenFiresAgain) {
    load("Add>{X}~{/nonexistent/x}\r\nAutoOpen>[X]~[FORMAT-A=Week:3Hour:8Min:0]\r\n");
    // Only the restart reads this line.
    put(*bytes() + "AutoOpen>[X]~[FORMAT-B=2024-04-24 08:00]\r\n");
    // Asked on the UI thread while the old thread waits in its error box.
    on_box_ = [&](const BoxRecord&) {
        if (seen_.size() > 1) return;
        app().reset_auto_book_thread();
        // From now on the book starts, so the new thread's firings show no box.
        app().book_executable_list.assign({"/bin/true"});
    };
    app().auto_book_thread.start();
    ASSERT_TRUE(settle(2));  // the old thread in its 3-second pause, the restart in its 2 seconds
    ASSERT_NO_FATAL_FAILURE(step(2));
    clock_->advance(1s);  // the restart now waits for the old thread
    ASSERT_TRUE(clock_->settle_asleep(1, pump()));
    EXPECT_EQ(notices(), std::vector<std::string>{"排程 | 正在打開電子書 X"});
    clock_->advance(1s);  // the old thread's pass ends
    ASSERT_TRUE(clock_->settle_asleep(1, pump()));
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(boxes_saying(kRestarted), 0u);
    // The old thread ends; the new one holds both lines and no keys.
    ASSERT_NO_FATAL_FAILURE(step(1));
    EXPECT_EQ(boxes_saying(kRestarted), 1u);
    EXPECT_EQ(notices(), std::vector<std::string>{"排程 | 正在打開電子書 X"});  // the weekly line again
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(step(1));
    EXPECT_EQ(notices(), std::vector<std::string>{"排程 | 正在打開電子書 X"});  // the one-time line
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(step(1));
    EXPECT_TRUE(notices().empty());

    auto errors = seen_errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message.rfind(failed("X"), 0), 0u) << errors[0].message;
    EXPECT_EQ(boxes_saying(kRestarted), 1u);
    const std::string out = console();
    EXPECT_EQ(occurrences(out, kStarted), 2u) << out;
    EXPECT_EQ(occurrences(out, "執行 X (每週排程)\n"), 2u) << out;
    EXPECT_EQ(occurrences(out, "執行 X (指定時間)\n"), 1u) << out;
}

TEST_F(SchedulerThread, RestartsRunOneAtATimeAndLeaveOneSchedulerThread) {
    load("AutoOpen>[X]~[FORMAT-A=Week:1Hour:8Min:0]\r\n");
    app().auto_book_thread.start();
    ASSERT_TRUE(settle(1));
    app().reset_auto_book_thread();
    app().reset_auto_book_thread();
    ASSERT_TRUE(drive_until([&] { return boxes_saying(kRestarted) == 2; }));
    // Three threads were started, and one of them is left.
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(step(1));
    EXPECT_EQ(occurrences(console(), kStarted), 3u);
    EXPECT_EQ(boxes_saying(kRestarted), 2u);
}

}  // namespace
}  // namespace vantrel
