#include "tk/window_shown.h"

#include <tcl.h>
#include <tk.h>


namespace vantrel::tk {

namespace {

// Enough for the map of a window tree in a few waves; a display that keeps
// changing past it does not hold the work back for ever.
constexpr int kMostChecks = 64;

struct Pending {
    Tcl_Interp* interp;
    Tk_Window window;
    std::string command;
    // Mapped, or withdrawn: the checks have begun.
    bool settling = false;
    Tcl_TimerToken timer = nullptr;
    // Events that may bring more drawing, counted since the last check.
    unsigned long changes = 0;
    int quiet_checks = 0;
    int checks = 0;
    // A check is handling events, one of which may destroy the window.
    bool in_check = false, destroyed = false;
};

void on_structure_event(ClientData data, XEvent* event);

int count_changes(ClientData data, XEvent* event) {
    switch (event->type) {
        case Expose:
        case GraphicsExpose:
        case MapNotify:
        case ConfigureNotify:
        case ReparentNotify:
        case VisibilityNotify:
            ++static_cast<Pending*>(data)->changes;
            break;
        default:
            break;
    }
    return 0;
}

void forget(Pending* p) {
    Tk_DeleteGenericHandler(count_changes, p);
    if (!Tcl_InterpDeleted(p->interp)) Tcl_DeleteCommand(p->interp, p->command.c_str());
    delete p;
}

void run(Pending* p) {
    Tk_DeleteEventHandler(p->window, StructureNotifyMask, on_structure_event, p);
    Tcl_Interp* interp = p->interp;
    Tcl_Obj* command = Tcl_NewStringObj(p->command.data(), static_cast<int>(p->command.size()));
    Tcl_IncrRefCount(command);
    Tcl_Preserve(interp);
    if (Tcl_EvalObjEx(interp, command, TCL_EVAL_GLOBAL) != TCL_OK) Tcl_BackgroundException(interp, TCL_ERROR);
    forget(p);
    Tcl_Release(interp);
    Tcl_DecrRefCount(command);
}

// At idle time: a round trip, so that whatever the server still had to send
// is in, and its events handled here (the loop would take them only after
// idle work already queued). Two checks in a row with nothing new, the second
// in a later idle round than the redraws those events asked for, mean the
// display has settled.
void check(ClientData data) {
    auto* p = static_cast<Pending*>(data);
    XSync(Tk_Display(p->window), False);
    p->in_check = true;
    while (!p->destroyed && Tcl_DoOneEvent(TCL_WINDOW_EVENTS | TCL_DONT_WAIT)) {
    }
    p->in_check = false;
    if (p->destroyed) {
        forget(p);
        return;
    }
    p->quiet_checks = p->changes == 0 ? p->quiet_checks + 1 : 0;
    p->changes = 0;
    if (p->quiet_checks < 2 && ++p->checks < kMostChecks) {
        Tcl_DoWhenIdle(check, p);
        return;
    }
    run(p);
}

void begin_checks(ClientData data) {
    auto* p = static_cast<Pending*>(data);
    p->timer = nullptr;
    Tcl_DoWhenIdle(check, p);
}

// A top-level's first map, even a withdrawn one's (which makes its frame but
// shows nothing), waits inside an idle handler until every other idle handler
// has run. A timer is not run there: the checks begin after it.
void after_first_map_attempt(ClientData data) {
    auto* p = static_cast<Pending*>(data);
    p->timer = Tcl_CreateTimerHandler(0, begin_checks, p);
}

void on_structure_event(ClientData data, XEvent* event) {
    auto* p = static_cast<Pending*>(data);
    if (event->type == MapNotify && !p->settling) {
        p->settling = true;
        Tcl_DoWhenIdle(check, p);
    } else if (event->type == DestroyNotify) {
        Tcl_CancelIdleCall(check, p);
        Tcl_CancelIdleCall(after_first_map_attempt, p);
        if (p->timer) Tcl_DeleteTimerHandler(p->timer);
        // The window is going away; its handler list goes with it.
        if (p->in_check)
            p->destroyed = true;
        else
            forget(p);
    }
}

}  // namespace

void when_first_shown(Interp& interp, const std::string& window, std::function<void()> fn) {
    Tk_Window win = interp.window(window);
    const bool withdrawn = interp("wm", "state", window).str() == "withdrawn";
    auto* p = new Pending{interp.raw(), win, interp.command(std::move(fn))};
    Tk_CreateGenericHandler(count_changes, p);
    Tk_CreateEventHandler(win, StructureNotifyMask, on_structure_event, p);
    if (Tk_IsMapped(win)) {
        p->settling = true;
        Tcl_DoWhenIdle(check, p);
    } else if (withdrawn) {
        p->settling = true;
        Tcl_DoWhenIdle(after_first_map_attempt, p);
    }
}

}  // namespace vantrel::tk
