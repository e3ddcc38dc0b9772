/*
 * Backs Clock with the system: readings come from localtime_r, sleep blocks the caller, and after
 * starts one daemon thread per call that sleeps, then runs fn.
 */
#include "scheduler/clock.h"

#include <ctime>
#include <thread>

#include "core/daemon_thread.h"

namespace vantrel::scheduler {

namespace {

class SystemClock final : public Clock {
public:
    LocalTime now() override {
        std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm tm{};
        localtime_r(&t, &tm);
        // struct tm counts years from 1900, months from 0 and Sunday as weekday 0, so tm_year 124,
        // tm_mon 3 and tm_wday 0 give 2024, 4 and 7 (ISO Sunday).
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min,         tm.tm_sec,     tm.tm_wday == 0 ? 7 : tm.tm_wday};
    }
    void sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
    void after(std::chrono::milliseconds d, std::function<void()> fn) override {
        start_daemon([d, fn = std::move(fn)] {
            std::this_thread::sleep_for(d);
            fn();
        });
    }
};

}  // namespace

std::shared_ptr<Clock> system_clock() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace vantrel::scheduler
