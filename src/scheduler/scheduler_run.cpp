/*
 * Parses the schedule lines once, then reads the clock about once a second and walks the tasks,
 * firing each whose minute matches that reading. Weekly tasks are held back by ActiveTasks keys,
 * each kept for 60 seconds, so the many passes within one minute fire a task only once. One-time
 * tasks leave the list after the walk that fired them. An exception from a pass is reported, and
 * the loop goes on with the next reading.
 */
#include "scheduler/scheduler_run.h"

#include <iostream>
#include <memory>

#include "support/console.h"

namespace vantrel::scheduler {

using namespace std::chrono_literals;

void ActiveTasks::add(const TaskKey& key) {
    std::lock_guard lock(mutex_);
    keys_.insert(key);
}

void ActiveTasks::remove(const TaskKey& key) {
    std::lock_guard lock(mutex_);
    keys_.erase(key);
}

bool ActiveTasks::contains(const TaskKey& key) const {
    std::lock_guard lock(mutex_);
    return keys_.count(key) != 0;
}

namespace {

bool same_minute(const LocalTime& now, const Moment& m) {
    return now.year == m.year && now.month == m.month && now.day == m.day && now.hour == m.hour &&
           now.minute == m.minute;
}

// One walk over the tasks, all compared with the same reading. A failure
// ends the walk; the task that failed still counts as fired.
void pass(Clock& clock, std::vector<ScheduleTask>& tasks, const std::shared_ptr<ActiveTasks>& active,
          const LocalTime& now, const ProcessBook& process_book) {
    // Indices are pushed in ascending order. Erasing them from the back keeps the earlier ones
    // valid: with {1, 3}, element 3 goes first, then element 1.
    std::vector<size_t> fired_once;  // one-time tasks leave the list after the walk
    auto drop_fired = [&] {
        for (auto i = fired_once.rbegin(); i != fired_once.rend(); ++i) tasks.erase(tasks.begin() + *i);
    };
    try {
        for (size_t i = 0; i < tasks.size(); ++i) {
            const ScheduleTask& task = tasks[i];
            if (task.type == "A") {
                if (now.weekday != task.week || now.hour != task.hour || now.minute != task.minute) continue;
                TaskKey key{task.book_name, "A", now.year, now.weekday, now.hour, now.minute};
                // The key holds year and weekday but no date, so the same minute next week gives
                // an equal key; only the timer's removal lets that week fire.
                if (active->contains(key)) continue;
                console::say("執行 " + task.book_name + " (每週排程)");
                auto remember = [&] {
                    active->add(key);
                    // The timer captures `active` by value, so it can outlive this run.
                    clock.after(60s, [active, key] { active->remove(key); });
                };
                try {
                    process_book(task.book_name);
                } catch (...) {
                    // Kept even on failure, so a failing book is not retried on every pass of that
                    // minute.
                    remember();
                    throw;
                }
                remember();
            } else if (same_minute(now, task.datetime)) {
                console::say("執行 " + task.book_name + " (指定時間)");
                // Pushed before the call, so a one-time task that throws is still dropped.
                fired_once.push_back(i);
                process_book(task.book_name);
            }
        }
    } catch (...) {
        drop_fired();
        throw;
    }
    drop_fired();
}

}  // namespace

void run(Clock& clock, const Event& stop, const std::vector<std::string>& lines, const ProcessBook& process_book) {
    std::vector<ScheduleTask> tasks = parse_schedule_lines(lines, std::cerr);
    auto active = std::make_shared<ActiveTasks>();
    console::say("[排程] 參數解析完畢。 開始監控排程...");
    while (!stop.is_set()) {
        const LocalTime now = clock.now();
        try {
            pass(clock, tasks, active, now, process_book);
        } catch (const std::exception& e) {
            // The walk stops at the failing task. Later tasks wait for the next pass and still
            // fire if their minute has not passed.
            console::say(std::string("警告: 排程未知原因重置") + e.what());
        } catch (...) {
            console::say("警告: 排程未知原因重置");
        }
        clock.sleep(1s);
    }
}

}  // namespace vantrel::scheduler
