#pragma once
// A ticker whose time moves only when the test moves it. Delayed calls run
// inside advance(), on the test's (UI) thread, in the order they fall due. A
// worker that sleeps on it waits until the test has moved past its deadline;
// a sleep of the UI thread itself moves time at once (it stands for the
// whole interface pausing). It keeps every delay and sleep asked of it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "tk/ticker.h"

namespace vantrel::testing {

class FakeTicker : public tk::Ticker {
public:
    using us = std::chrono::microseconds;
    using ms = std::chrono::milliseconds;

    FakeTicker() : owner_(std::this_thread::get_id()) {}

    Id after(ms d, std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        const Id id = ++next_;
        const long long due = now_ + std::max<long long>(0, us(d).count());
        calls_.emplace(std::make_pair(due, id), std::move(fn));
        due_of_[id] = due;
        delays_.push_back(d);
        return id;
    }
    void cancel(Id id) override {
        std::lock_guard lock(mutex_);
        auto i = due_of_.find(id);
        if (i == due_of_.end()) return;
        calls_.erase({i->second, id});
        due_of_.erase(i);
    }
    void sleep(us d) override {
        std::unique_lock lock(mutex_);
        sleeps_.push_back(d);
        if (std::this_thread::get_id() == owner_) {
            now_ += d.count();
            changed_.notify_all();
            return;
        }
        const long long deadline = now_ + d.count();
        auto at = sleepers_.emplace(deadline);
        changed_.notify_all();
        changed_.wait(lock, [&] { return now_ >= deadline; });
        sleepers_.erase(at);
        changed_.notify_all();
    }

    // Moves time by d, running each call that falls due on the way at its own time.
    void advance(us d) {
        long long target;
        {
            std::lock_guard lock(mutex_);
            target = now_ + d.count();
        }
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex_);
                auto first = calls_.begin();
                if (first == calls_.end() || first->first.first > target) break;
                now_ = std::max(now_, first->first.first);
                fn = std::move(first->second);
                due_of_.erase(first->first.second);
                calls_.erase(first);
            }
            changed_.notify_all();
            fn();
        }
        {
            std::lock_guard lock(mutex_);
            now_ = std::max(now_, target);
        }
        changed_.notify_all();
    }
    // Moves time to the deadline of the earliest sleeping worker; false when none sleeps.
    bool wake_a_sleeper() {
        long long to;
        {
            std::lock_guard lock(mutex_);
            if (sleepers_.empty()) return false;
            to = *sleepers_.begin() - now_;
        }
        advance(us(std::max(0LL, to)));
        return true;
    }
    // Waits until a worker sleeps or `done` holds, running `pump` (the UI
    // thread's events) meanwhile. Only a guard against a hang gives up.
    bool wait_for_sleeper(const std::function<bool()>& done, const std::function<void()>& pump) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        for (;;) {
            if (done()) return true;
            {
                std::unique_lock lock(mutex_);
                if (!sleepers_.empty()) return true;
                if (std::chrono::steady_clock::now() > give_up) return false;
                changed_.wait_for(lock, ms(2));
            }
            pump();
        }
    }
    // Runs `pump` and wakes sleeping workers, one deadline at a time, until `done` holds.
    bool drive_until(const std::function<bool()>& done, const std::function<void()>& pump) {
        while (!done()) {
            pump();
            if (!wait_for_sleeper(done, pump)) return false;
            wake_a_sleeper();
        }
        return true;
    }

    // Drops every call still waiting (they may hold what holds this ticker).
    void clear() {
        decltype(calls_) dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(calls_);
            due_of_.clear();
        }
    }

    us now() const {
        std::lock_guard lock(mutex_);
        return us(now_);
    }
    size_t pending() const {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    size_t asleep() const {
        std::lock_guard lock(mutex_);
        return sleepers_.size();
    }
    std::vector<ms> delays() const {
        std::lock_guard lock(mutex_);
        return delays_;
    }
    std::vector<us> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const std::thread::id owner_;
    long long now_ = 0;  // microseconds
    Id next_ = 0;
    std::map<std::pair<long long, Id>, std::function<void()>> calls_;  // by due time, then by order made
    std::map<Id, long long> due_of_;
    std::multiset<long long> sleepers_;  // deadlines of sleeping workers
    std::vector<ms> delays_;
    std::vector<us> sleeps_;
};

// Puts a fresh fake in use for its lifetime; Tcl's comes back afterwards.
class FakeTickerInUse {
public:
    FakeTickerInUse() : ticker_(std::make_shared<FakeTicker>()) { tk::use_ticker(ticker_); }
    ~FakeTickerInUse() {
        tk::use_ticker(nullptr);
        ticker_->clear();
    }
    FakeTickerInUse(const FakeTickerInUse&) = delete;
    FakeTickerInUse& operator=(const FakeTickerInUse&) = delete;
    FakeTicker& operator*() const { return *ticker_; }
    FakeTicker* operator->() const { return ticker_.get(); }

private:
    std::shared_ptr<FakeTicker> ticker_;
};

}  // namespace vantrel::testing
