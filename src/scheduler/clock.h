#pragma once
// The time the scheduler goes by: local wall-clock readings, sleeps and
// delayed calls. The program uses the system's; tests move a fake one.

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel::scheduler {

// A local wall-clock reading.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int weekday = 0;  // ISO: 1 Monday ... 7 Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
    // Blocks the calling thread for d.
    virtual void sleep(std::chrono::milliseconds d) = 0;
    // Calls fn once d has passed, on a background thread of its own; returns at once.
    virtual void after(std::chrono::milliseconds d, std::function<void()> fn) = 0;
};

// The system's local time, real sleeps and a daemon thread per delayed call.
std::shared_ptr<Clock> system_clock();

}  // namespace vantrel::scheduler
