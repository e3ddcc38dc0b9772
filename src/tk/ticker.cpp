/*
 * Provides the program's ticker on Tcl `after` timers of the UI thread's interpreter, plus a
 * process-wide slot through which a test puts its own ticker in use. Each interpreter gets, on
 * first use, a Timers record kept alive by its fire command and found again through associated
 * data; after() schedules that command with a fresh id, and the command looks the id up and runs
 * it.
 */
#include "tk/ticker.h"

#include <tcl.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tk/interp.h"
#include "tk/ui_thread.h"

namespace vantrel::tk {

namespace {

constexpr const char* kKey = "vantrel::ticker";
constexpr const char* kFire = "::vantrel::ticker_fire";

// The calls waiting on one interpreter. Its fire command owns them, so they
// go with it; each waits as an `after` of that interpreter.
struct Timers {
    struct Pending {
        std::function<void()> fn;
        std::string token;  // the `after` id
    };
    Ticker::Id next = 0;
    std::map<Ticker::Id, Pending> pending;
};

// The associated data holds a raw pointer with no delete proc; the shared_ptr captured by the fire
// command keeps the record alive as long as that command exists.
Timers& timers_of(Interp& tcl) {
    if (void* p = Tcl_GetAssocData(tcl.raw(), kKey, nullptr)) return *static_cast<Timers*>(p);
    auto timers = std::make_shared<Timers>();
    tcl.define(kFire, [timers](const CallArgs& args) {
        auto i = timers->pending.find(static_cast<Ticker::Id>(args[1].to_int()));
        if (i == timers->pending.end()) return Obj();
        // The entry is erased before fn runs, so fn may call after() or cancel() on the same map
        // without invalidating this iterator.
        std::function<void()> fn = std::move(i->second.fn);
        timers->pending.erase(i);
        fn();
        return Obj();
    });
    Tcl_SetAssocData(tcl.raw(), kKey, nullptr, timers.get());
    return *timers;
}

class TclTicker : public Ticker {
public:
    Id after(std::chrono::milliseconds d, std::function<void()> fn) override {
        Interp& tcl = UiThread::interp();
        Timers& timers = timers_of(tcl);
        const Id id = ++timers.next;
        // Negative durations are clamped, e.g. -5 ms schedules `after 0`.
        const long long ms = d.count() < 0 ? 0 : static_cast<long long>(d.count());
        std::string token = tcl("after", ms, Obj::list({kFire, static_cast<long long>(id)})).str();
        timers.pending[id] = {std::move(fn), std::move(token)};
        return id;
    }
    void cancel(Id id) override {
        Interp& tcl = UiThread::interp();
        Timers& timers = timers_of(tcl);
        auto i = timers.pending.find(id);
        if (i == timers.pending.end()) return;
        tcl("after", "cancel", i->second.token);
        timers.pending.erase(i);
    }
    void sleep(std::chrono::microseconds d) override { std::this_thread::sleep_for(d); }
};

struct InUse {
    std::mutex mutex;
    std::shared_ptr<Ticker> ticker;
};

InUse& in_use() {
    static InUse u;
    return u;
}

}  // namespace

std::shared_ptr<Ticker> tcl_ticker() {
    static const std::shared_ptr<Ticker> t = std::make_shared<TclTicker>();
    return t;
}

std::shared_ptr<Ticker> ticker() {
    InUse& u = in_use();
    std::lock_guard lock(u.mutex);
    // With no test ticker set, or after use_ticker(nullptr), the shared Tcl ticker is returned.
    return u.ticker ? u.ticker : tcl_ticker();
}

void use_ticker(std::shared_ptr<Ticker> t) {
    InUse& u = in_use();
    std::lock_guard lock(u.mutex);
    u.ticker = std::move(t);
}

}  // namespace vantrel::tk
