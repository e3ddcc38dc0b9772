#include "tk/ui_thread.h"

#include <tcl.h>

#include <cstdio>
#include <deque>
#include <mutex>

namespace vantrel::tk {

namespace {

struct Task {
    std::function<void()> run;
    std::function<void(std::exception_ptr)> fail;  // empty for posted work
};

struct State {
    std::mutex mutex;
    bool attached = false;
    Tcl_ThreadId ui = nullptr;
    Interp* interp = nullptr;
    std::deque<Task> queue;
};

State& state() {
    static State s;
    return s;
}

// Each queued Tcl event stands for one task; the tasks themselves live in our
// queue so that detach() can fail the ones the loop will never reach.
int run_one(Tcl_Event*, int flags) {
    // Not inside Tk's own narrow waits (window events only, e.g. wm deiconify):
    // a task there may wait on the very thing that wait is for.
    if (!(flags & TCL_FILE_EVENTS)) return 0;
    State& s = state();
    Task task;
    {
        std::lock_guard lock(s.mutex);
        if (s.queue.empty()) return 1;
        task = std::move(s.queue.front());
        s.queue.pop_front();
    }
    try {
        task.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error in user-interface task: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "error in user-interface task\n");
    }
    return 1;
}

bool push(Task task) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.attached) return false;
    s.queue.push_back(std::move(task));
    auto* event = reinterpret_cast<Tcl_Event*>(Tcl_Alloc(sizeof(Tcl_Event)));
    event->proc = run_one;
    event->nextPtr = nullptr;
    Tcl_ThreadQueueEvent(s.ui, event, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(s.ui);
    return true;
}

}  // namespace

void UiThread::attach(Interp& interp) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.ui = Tcl_GetCurrentThread();
    s.interp = &interp;
    s.attached = true;
}

void UiThread::detach() {
    State& s = state();
    std::deque<Task> orphans;
    {
        std::lock_guard lock(s.mutex);
        s.attached = false;
        s.interp = nullptr;
        orphans.swap(s.queue);
    }
    for (Task& t : orphans)
        if (t.fail) t.fail(std::make_exception_ptr(LoopEndedError()));
}

void UiThread::detach_if(Interp& interp) {
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.interp != &interp) return;
    }
    detach();
}

Interp& UiThread::interp() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.interp) throw LoopEndedError();
    return *s.interp;
}

bool UiThread::is_ui_thread() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.attached && s.ui == Tcl_GetCurrentThread();
}

bool UiThread::running() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.attached;
}

size_t UiThread::queued() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.queue.size();
}

bool UiThread::post(std::function<void()> fn) { return push(Task{std::move(fn), {}}); }

void UiThread::enqueue(std::function<void()> run, std::function<void(std::exception_ptr)> fail) {
    if (!push(Task{std::move(run), fail})) fail(std::make_exception_ptr(LoopEndedError()));
}

}  // namespace vantrel::tk
