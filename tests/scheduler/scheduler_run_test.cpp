// The passes of a scheduler run, driven by a fake clock: what opens when.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "fake_clock.h"
#include "scheduler/scheduler_run.h"

namespace vantrel::scheduler {
namespace {

using testing::FakeClock;
using namespace std::chrono_literals;

// One call of the open callback: the book, the fake wall clock as HH:MM:SS, and the seconds since
// start. The defaulted == lets EXPECT_EQ compare whole vectors of them.
struct Opened {
    std::string book;
    std::string at;  // wall clock, HH:MM:SS
    double elapsed;
    bool operator==(const Opened&) const = default;
};
// Lets gtest print an Opened in failure messages, e.g. {W 08:00:00 +2s}.
void PrintTo(const Opened& o, std::ostream* os) { *os << "{" << o.book << " " << o.at << " +" << o.elapsed << "s}"; }

// Each search restarts one past the last hit, so overlapping hits count: "aaa" holds "aa" twice.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Runs the scheduler's run on its own thread against a fake clock, and records every book it asks
// to open.
class SchedulerRun : public ::testing::Test {
protected:
    // Starts the run at the given time on a Wednesday, 2024-04-24.
    void start(int hour, int minute, int second, std::vector<std::string> lines) {
        clock_ = std::make_unique<FakeClock>(2024, 4, 24, hour, minute, second);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The lines are moved into the lambda, so the thread owns its copy for as long as it runs.
        runner_ = std::thread([this, lines = std::move(lines)] {
            // The callback runs on the run's thread and reads the clock at the moment of opening.
            // That time is what the expectations compare.
            run(*clock_, stop_, lines, [this](const std::string& book) {
                LocalTime t = clock_->now();
                char at[16];
                std::snprintf(at, sizeof at, "%02d:%02d:%02d", t.hour, t.minute, t.second);
                opened_.push_back({book, at, clock_->elapsed()});
                // A failing book is recorded first and then throws, so a test sees both the
                // attempt and how the run goes on after it.
                if (failing_.count(book)) throw std::runtime_error("boom");
            });
        });
        // Waits until the one runner thread sleeps on the clock, so the first pass is done before
        // the test moves time.
        ASSERT_TRUE(clock_->settle(1));
    }
    // Second by second, each pass done before the next second comes.
    void run_until(double elapsed) {
        // One second per turn, so elapsed stops at the first whole second at or past the target.
        // From 0, run_until(30) takes 30 steps.
        while (clock_->elapsed() < elapsed) {
            clock_->advance(1s);
            ASSERT_TRUE(clock_->settle(1));
        }
    }
    void finish() {
        // The extra second ends the runner's sleep so it can see stop_; only after join is all of
        // its output in the captures.
        stop_.set();
        clock_->advance(1s);
        runner_.join();
        out_ = ::testing::internal::GetCapturedStdout();
        err_ = ::testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        // Joins when a fatal assertion skipped finish(), since destroying a joinable std::thread
        // calls std::terminate.
        if (runner_.joinable()) finish();
    }

    std::unique_ptr<FakeClock> clock_;
    Event stop_;
    std::thread runner_;
    std::vector<Opened> opened_;  // written by the run's thread only while the test waits
    std::set<std::string> failing_;
    std::string out_, err_;
};

TEST_F(SchedulerRun, AWeeklyTaskFiresOnceInItsMinuteAndAgainOnlyAfterItsKeyIsGone) {
    // Starting at 07:59:58 puts 08:00:00 at elapsed 2.
    start(7, 59, 58, {"AutoOpen>[W]~[FORMAT-A=Week:3Hour:8Min:0]"});
    run_until(30);
    EXPECT_EQ(opened_, (std::vector<Opened>{{"W", "08:00:00", 2}}));
    // The clock is set back: 08:00 comes again while the key is still held,
    // and the task fires once the key has gone, 60 seconds after the firing.
    clock_->set_wall(2024, 4, 24, 7, 59, 50);
    // The wall is set to 07:59:50 at elapsed 30, so 08:00 comes again at elapsed 40 and produces
    // nothing. The next firing is at elapsed 62, on the wall at 08:00:22.
    run_until(100);
    finish();
    EXPECT_EQ(opened_, (std::vector<Opened>{{"W", "08:00:00", 2}, {"W", "08:00:22", 62}}));
    EXPECT_EQ(count(out_, "執行 W (每週排程)\n"), 2u) << out_;
}

TEST_F(SchedulerRun, BooksOfOneMinuteOpenInLineOrderAndOneKeyOpensOnce) {
    // 08:00:00 comes at elapsed 1. Only X and Y open: X's third line has the same fields in
    // another order, Z names week 4, and Q's tag is lower-case.
    start(7, 59, 59,
          {"AutoOpen>[X]~[FORMAT-A=Week:3Hour:8Min:0]", "AutoOpen>[Y]~[FORMAT-A=Week:3 Hour:8 Min:0]",
           "AutoOpen>[X]~[FORMAT-A=Min:0Week:3Hour:8]", "AutoOpen>[Z]~[FORMAT-A=Week:4Hour:8Min:0]",
           "AutoOpen>[Q]~[FORMAT-a=Week:3Hour:8Min:0]"});
    run_until(65);
    finish();
    EXPECT_EQ(opened_, (std::vector<Opened>{{"X", "08:00:00", 1}, {"Y", "08:00:00", 1}}));
}

TEST_F(SchedulerRun, AOneTimeTaskFiresOnceInItsMinuteAndAPastOneNever) {
    // B2's unpadded date fires like B1. Past is already gone. Later's 08:02 lies beyond the end,
    // since 07:59:59 plus 66 s is 08:01:05.
    start(7, 59, 59,
          {"AutoOpen>[B1]~[FORMAT-B=2024-04-24 08:00]", "AutoOpen>[Past]~[FORMAT-B=2024-04-24 07:58]",
           "AutoOpen>[B2]~[FORMAT-B=2024-4-24 8:0]", "AutoOpen>[Later]~[FORMAT-B=2024-04-24 08:02]"});
    run_until(66);
    finish();
    EXPECT_EQ(opened_, (std::vector<Opened>{{"B1", "08:00:00", 1}, {"B2", "08:00:00", 1}}));
    EXPECT_EQ(count(out_, "執行 B1 (指定時間)\n"), 1u) << out_;
}

TEST_F(SchedulerRun, ABadOneTimeLineIsSkippedWithAReportAndTheOthersFire) {
    // bad1 names February 30 and bad2 carries seconds. Each bad line gives one line on stderr, and
    // W and B still fire at elapsed 0.
    start(8, 0, 0,
          {"AutoOpen>[bad1]~[FORMAT-B=2024-02-30 10:00]", "AutoOpen>[W]~[FORMAT-A=Week:3Hour:8Min:0]",
           "AutoOpen>[bad2]~[FORMAT-B=2024-04-24 08:00:00]", "AutoOpen>[B]~[FORMAT-B=2024-04-24 08:00]"});
    run_until(2);
    finish();
    EXPECT_EQ(opened_, (std::vector<Opened>{{"W", "08:00:00", 0}, {"B", "08:00:00", 0}}));
    EXPECT_EQ(count(err_, "\n"), 2u) << err_;
    EXPECT_NE(err_.find("AutoOpen>[bad1]~[FORMAT-B=2024-02-30 10:00]"), std::string::npos) << err_;
    EXPECT_NE(err_.find("AutoOpen>[bad2]~[FORMAT-B=2024-04-24 08:00:00]"), std::string::npos) << err_;
    // rfind with position 0 matches only at the start, so this checks that the output begins with
    // the start line.
    EXPECT_EQ(out_.rfind("[排程] 參數解析完畢。 開始監控排程...\n", 0), 0u) << out_;
}

TEST_F(SchedulerRun, AFailureEndsItsPassAndTheFailedTaskCountsAsFired) {
    failing_ = {"E"};
    // E's one-time line throws at elapsed 0 and ends that pass. Its weekly line then fires a
    // second later, and Y a second after that. No E repeats in the minute, and each failure prints
    // one warning.
    start(8, 0, 0,
          {"AutoOpen>[E]~[FORMAT-B=2024-04-24 08:00]", "AutoOpen>[E]~[FORMAT-A=Week:3Hour:8Min:0]",
           "AutoOpen>[Y]~[FORMAT-A=Week:3Hour:8Min:0]"});
    run_until(59);
    finish();
    EXPECT_EQ(opened_, (std::vector<Opened>{{"E", "08:00:00", 0}, {"E", "08:00:01", 1}, {"Y", "08:00:02", 2}}));
    EXPECT_EQ(count(out_, "警告: 排程未知原因重置boom\n"), 2u) << out_;
}

}  // namespace
}  // namespace vantrel::scheduler
