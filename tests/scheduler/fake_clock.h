#pragma once
// Time that moves only when the test moves it. A thread that sleeps on the
// clock waits until the test has advanced past its deadline; delayed calls
// run inside advance(), on the test's thread. The clock knows the threads
// that use it (from their first call until they end), so a test can wait
// until every one of them is asleep before it moves time again.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "scheduler/clock.h"

namespace vantrel::testing {

using namespace std::chrono_literals;

class FakeClock : public scheduler::Clock {
public:
    // Starts at the given local date and time (the weekday follows from it).
    FakeClock(int year, int month, int day, int hour, int minute, int second) : state_(std::make_shared<State>()) {
        state_->owner = std::this_thread::get_id();
        set_wall(year, month, day, hour, minute, second);
    }

    scheduler::LocalTime now() override {
        std::lock_guard lock(state_->mutex);
        enroll();
        std::time_t t = static_cast<std::time_t>(state_->wall_ms / 1000);
        std::tm tm{};
        gmtime_r(&t, &tm);  // the fake's wall clock has no zone
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min,         tm.tm_sec,     tm.tm_wday == 0 ? 7 : tm.tm_wday};
    }

    void sleep(std::chrono::milliseconds d) override {
        std::unique_lock lock(state_->mutex);
        if (std::this_thread::get_id() == state_->owner) {
            // It would wait for itself; unwind instead.
            ADD_FAILURE() << "the test's own (UI) thread slept on the scheduler clock";
            throw std::logic_error("the UI thread slept on the scheduler clock");
        }
        enroll();
        const long long deadline = state_->mono_ms + d.count();
        state_->users[std::this_thread::get_id()] = deadline;
        state_->changed.notify_all();
        state_->changed.wait(lock, [&] { return state_->mono_ms >= deadline; });
        state_->users[std::this_thread::get_id()].reset();
        state_->changed.notify_all();
    }

    void after(std::chrono::milliseconds d, std::function<void()> fn) override {
        std::lock_guard lock(state_->mutex);
        state_->timers.emplace(state_->mono_ms + d.count(), std::move(fn));
    }

    // Moves both the wall clock and the time sleeps go by.
    void advance(std::chrono::milliseconds d) {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(state_->mutex);
            state_->mono_ms += d.count();
            state_->wall_ms += d.count();
            auto end = state_->timers.upper_bound(state_->mono_ms);
            for (auto i = state_->timers.begin(); i != end; ++i) due.push_back(std::move(i->second));
            state_->timers.erase(state_->timers.begin(), end);
        }
        for (auto& fn : due) fn();
        state_->changed.notify_all();
    }

    // Sets the wall clock only, as when the system clock is set.
    void set_wall(int year, int month, int day, int hour, int minute, int second) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        std::lock_guard lock(state_->mutex);
        state_->wall_ms = static_cast<long long>(timegm(&tm)) * 1000;
    }

    // Seconds that sleeps have gone by since the start.
    double elapsed() const {
        std::lock_guard lock(state_->mutex);
        return static_cast<double>(state_->mono_ms) / 1000.0;
    }

    // Waits until exactly `threads` threads use the clock and all of them
    // sleep past now; `pump` runs between looks (a GUI test serves its
    // window requests there). False when that does not come about.
    bool settle(size_t threads, const std::function<void()>& pump = {}) {
        return wait_until([&] { return state_->users.size() == threads && all_asleep(); }, pump);
    }
    // Waits until exactly `count` threads sleep past now, whatever the others
    // do (one may be waiting for a thread that sleeps).
    bool settle_asleep(size_t count, const std::function<void()>& pump = {}) {
        return wait_until(
            [&] {
                size_t n = 0;
                for (const auto& [id, deadline] : state_->users) n += deadline && *deadline > state_->mono_ms;
                return n == count;
            },
            pump);
    }
    // Waits until every thread known to the clock sleeps past now, however many.
    bool settle_any(const std::function<void()>& pump = {}) {
        return wait_until([&] { return all_asleep(); }, pump);
    }
    size_t threads() const {
        std::lock_guard lock(state_->mutex);
        return state_->users.size();
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        long long mono_ms = 0, wall_ms = 0;
        // Every live thread that has used the clock, with its deadline while it sleeps.
        std::map<std::thread::id, std::optional<long long>> users;
        std::multimap<long long, std::function<void()>> timers;
        std::thread::id owner;
    };

    // Leaves the clocks a thread used when the thread ends.
    struct Enrolment {
        std::vector<std::shared_ptr<State>> states;
        ~Enrolment() {
            for (auto& state : states) {
                std::lock_guard lock(state->mutex);
                state->users.erase(std::this_thread::get_id());
                state->changed.notify_all();
            }
        }
    };
    static Enrolment& enrolment() {
        thread_local Enrolment e;
        return e;
    }

    void enroll() {  // with the lock held
        if (std::this_thread::get_id() == state_->owner) return;
        if (state_->users.emplace(std::this_thread::get_id(), std::nullopt).second) enrolment().states.push_back(state_);
    }
    bool all_asleep() const {  // with the lock held
        for (const auto& [id, deadline] : state_->users)
            if (!deadline || *deadline <= state_->mono_ms) return false;
        return true;
    }
    bool wait_until(const std::function<bool()>& done, const std::function<void()>& pump) {
        // Only a guard against a hang: the answer never depends on how long this takes.
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            {
                std::unique_lock lock(state_->mutex);
                if (done()) return true;
                if (std::chrono::steady_clock::now() > give_up) return false;
                state_->changed.wait_for(lock, pump ? 2ms : 50ms);
            }
            if (pump) pump();
        }
    }

    std::shared_ptr<State> state_;
};

}  // namespace vantrel::testing
