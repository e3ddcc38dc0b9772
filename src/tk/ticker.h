#pragma once
// The time the user interface goes by: delayed calls on the UI thread and
// plain waits on any thread. The program's ticker is Tcl's timers and real
// sleeps; a test puts in one that moves only when the test moves it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel::tk {

class Ticker {
public:
    using Id = std::uint64_t;

    virtual ~Ticker() = default;
    // Calls fn on the UI thread once d has passed (at the earliest at the
    // loop's next turn). UI thread only; the call goes with the interpreter.
    virtual Id after(std::chrono::milliseconds d, std::function<void()> fn) = 0;
    // Drops a call not made yet; a call made or dropped already is ignored. UI thread only.
    virtual void cancel(Id id) = 0;
    // Blocks the calling thread for d; on the UI thread the whole interface waits with it.
    virtual void sleep(std::chrono::microseconds d) = 0;
};

// The ticker in use: Tcl's unless a test has put in its own. Any thread; a
// worker that sleeps keeps the one it took.
std::shared_ptr<Ticker> ticker();
// Puts `t` in use; nullptr puts Tcl's back.
void use_ticker(std::shared_ptr<Ticker> t);
// Tcl's timers on the UI thread's interpreter, and real sleeps.
std::shared_ptr<Ticker> tcl_ticker();

}  // namespace vantrel::tk
