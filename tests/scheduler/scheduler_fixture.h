#pragma once
// The application object's state in a private folder, its scheduler on a
// fake clock, and an answerer that records every box. The test's thread is
// the UI thread and serves the scheduler's window requests while it waits.

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config_fixture.h"
#include "core/tessary.h"
#include "fake_clock.h"
#include "support/gui_harness.h"

namespace vantrel::testing {

class SchedulerApp : public ConfigFolder {
protected:
    void SetUp() override {
        ConfigFolder::SetUp();
        app_ = std::make_unique<Tessary>(std::vector<std::string>{"vantrel"}, Tessary::Stage::state);
        // A Wednesday.
        clock_ = std::make_shared<FakeClock>(2024, 4, 24, 8, 0, 0);
        app_->scheduler_clock = clock_;
        boxes_ = std::make_unique<BoxAnswerer>();
        ::testing::internal::CaptureStdout();
    }
    void TearDown() override {
        // Every scheduler thread ends before the object it works on goes.
        app().stop_auto_book_thread_flag.set();
        app().first_config_read.set();
        std::atomic<bool> joined{false};
        std::thread joiner([&] {
            app().auto_book_thread.join();
            joined = true;
        });
        for (int i = 0; i < 100 && !joined; ++i) {
            clock_->advance(1s);
            clock_->settle_any(pump());
        }
        joiner.join();
        // The failure messages went to the captured output too.
        console_ += ::testing::internal::GetCapturedStdout();
        if (HasFailure()) std::cerr << console_;
        boxes_.reset();
        app_.reset();
        ConfigFolder::TearDown();
    }

    tk::Interp& tcl() { return *app_->interp; }
    Tessary& app() { return *app_; }
    std::function<void()> pump() {
        return [this] { tcl()("update"); };
    }
    // Writes config.ini and reads it as the start-up does.
    void load(const std::string& text) {
        put(text);
        app().load_config();
        app().first_config_read.set();
    }
    bool settle(size_t threads) { return clock_->settle(threads, pump()); }
    // One second on; then waits until `threads` threads sleep again.
    void step(size_t threads = 1) {
        clock_->advance(1s);
        ASSERT_TRUE(settle(threads));
    }
    // Moves time on, a second whenever every thread known to the clock
    // sleeps, until pred() holds. For threads that are yet to make their first
    // call (a restart's worker waiting for its turn), so time may run ahead
    // of them; only the guard against a hang is in real time.
    bool drive_until(const std::function<bool()>& pred) {
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > give_up || !clock_->settle_any(pump())) return false;
            if (pred()) break;
            clock_->advance(1s);
            std::this_thread::sleep_for(1ms);  // room for threads that are starting
        }
        return true;
    }
    // Everything printed so far.
    const std::string& console() {
        console_ += ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
        return console_;
    }
    std::vector<BoxRecord> boxes() const { return boxes_->boxes(); }
    size_t boxes_saying(const std::string& text) const {
        size_t n = 0;
        for (const BoxRecord& b : boxes()) n += b.message == text;
        return n;
    }

    std::unique_ptr<Tessary> app_;
    std::shared_ptr<FakeClock> clock_;
    std::unique_ptr<BoxAnswerer> boxes_;
    std::string console_;
};

inline size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace vantrel::testing
