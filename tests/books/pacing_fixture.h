#pragma once
// Time for the disk search and the cache copy as a test tells it, and a flag
// one thread sets and another waits for.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "books/pacing_clock.h"

namespace vantrel::testing {

// The worker's time as the test tells it: each look at the clock is a second
// after the one before (a new frame each time) unless the time stands still,
// and the start wait returns at once.
class TestClock : public PacingClock {
public:
    time_point now() override {
        const int look = ++looks_;
        if (on_look) on_look(look);
        return time_point{} + std::chrono::seconds(still ? 0 : look);
    }
    void sleep(std::chrono::milliseconds d) override {
        if (on_sleep) on_sleep(d);
    }
    // Set before the search starts; called on the worker.
    std::function<void(int look)> on_look;
    std::function<void(std::chrono::milliseconds)> on_sleep;
    bool still = false;

private:
    std::atomic<int> looks_{0};
};

// Set once by one thread, waited for by another.
class Signal {
public:
    void set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        cv_.notify_all();
    }
    // False when it was not set within 10 s.
    bool wait() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

}  // namespace vantrel::testing
