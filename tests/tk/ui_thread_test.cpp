/*
 * Tests UiThread, which hands work from other threads to the thread that runs Tk events. The
 * fixture's from_worker starts fn on a new thread and keeps pumping events on the test thread
 * until the future is ready. This is needed because UiThread::call blocks its caller until the UI
 * thread has run the work. The tests cover return values, exceptions crossing back, direct running
 * on the UI thread, the order of posted work, and calls made after detach.
 */
#include <future>
#include <thread>

#include "support/gui_harness.h"
#include "tk/ui_thread.h"

namespace vantrel::testing {
namespace {

using tk::UiThread;

class UiThreadTest : public GuiTest {
protected:
    // Runs fn on a worker while this (UI) thread runs events until it is done.
    template <class F>
    auto from_worker(F fn) {
        // std::launch::async forces a real second thread; a deferred launch would run fn inside
        // get() on this thread.
        auto result = std::async(std::launch::async, fn);
        // Without pumping, the UI thread would sit in get() and the worker's call would wait for
        // it forever.
        EXPECT_TRUE(pump_until([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return result.get();
    }
};

TEST_F(UiThreadTest, CallFromWorkerRunsOnUiThreadAndReturnsItsValue) {
    const auto ui_id = std::this_thread::get_id();
    auto [same_thread, value] = from_worker([&] {
        return UiThread::call([&] {
            // Tcl evaluates 6*7 and returns it as the string "42".
            return std::make_pair(std::this_thread::get_id() == ui_id, tcl()("expr", "6*7").str());
        });
    });
    EXPECT_TRUE(same_thread);
    EXPECT_EQ(value, "42");
}

TEST_F(UiThreadTest, ExceptionCrossesBackToTheCaller) {
    std::string caught = from_worker([] {
        try {
            UiThread::call([]() -> int { throw std::runtime_error("from the UI thread"); });
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("nothing thrown");
    });
    EXPECT_EQ(caught, "from the UI thread");
}

TEST_F(UiThreadTest, TclErrorCrossesBackAsTclError) {
    bool caught = from_worker([] {
        try {
            UiThread::call([] { return UiThread::interp()("no_such_command").str(); });
        } catch (const tk::TclError&) {
            return true;
        }
        return false;
    });
    EXPECT_TRUE(caught);
}

TEST_F(UiThreadTest, CallOnTheUiThreadRunsAtOnce) {
    // The test thread is the UI thread, and nothing pumps here, so call must run fn directly to
    // return 5.
    EXPECT_EQ(UiThread::call([] { return 5; }), 5);
}

TEST_F(UiThreadTest, PostedWorkRunsInOrder) {
    std::vector<int> seen;
    std::thread worker([&] {
        // All five posts come from one worker, so they are expected to run in the order 0, 1, 2,
        // 3, 4.
        for (int i = 0; i < 5; ++i) UiThread::post([&seen, i] { seen.push_back(i); });
    });
    worker.join();
    ASSERT_TRUE(pump_until([&] { return seen.size() == 5; }));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(UiThreadTest, CallsFailOnceTheLoopHasEnded) {
    // One call waits in the queue when the loop ends; another comes after.
    auto waiting = std::async(std::launch::async, [] { return UiThread::call([] { return 1; }); });
    while (UiThread::queued() == 0) std::this_thread::yield();
    // After detach, the waiting call throws LoopEndedError, a later call throws within the
    // five-second limit instead of hanging, and post returns false.
    UiThread::detach();
    EXPECT_THROW(waiting.get(), tk::LoopEndedError);

    auto later = std::async(std::launch::async, [] { return UiThread::call([] { return 2; }); });
    ASSERT_EQ(later.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the call hung";
    EXPECT_THROW(later.get(), tk::LoopEndedError);
    EXPECT_FALSE(UiThread::post([] {}));
}

}  // namespace
}  // namespace vantrel::testing
