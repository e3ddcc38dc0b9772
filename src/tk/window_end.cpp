/*
 * Attaches a Tk structure-event handler to a window that runs a stored closure once, when the
 * window's DestroyNotify arrives; unset_when_destroyed builds on it to remove global variables.
 */
#include "tk/window_end.h"

#include <tcl.h>
#include <tk.h>

#include <exception>
#include <iostream>


namespace vantrel::tk {

namespace {

struct EndAction {
    Tcl_Interp* interp;
    std::function<void()> fn;
};

void on_structure_event(ClientData data, XEvent* event) {
    // Other structure events such as configure or map reach this handler too and are ignored; only
    // destroy consumes the action.
    if (event->type != DestroyNotify) return;
    auto* action = static_cast<EndAction*>(data);
    if (!Tcl_InterpDeleted(action->interp)) {
        // No error may leave an X event handler.
        try {
            action->fn();
        } catch (const std::exception& e) {
            std::cerr << "window end: " << e.what() << std::endl;
        }
    }
    // The window is going away; its handler list goes with it.
    delete action;
}

}  // namespace

void when_destroyed(Interp& interp, const std::string& window, std::function<void()> fn) {
    Tk_Window win = interp.window(window);
    // The action is owned by the handler and freed in on_structure_event after the destroy event.
    Tk_CreateEventHandler(win, StructureNotifyMask, on_structure_event, new EndAction{interp.raw(), std::move(fn)});
}

void unset_when_destroyed(Interp& interp, const std::string& window, std::vector<std::string> names) {
    Tcl_Interp* raw = interp.raw();
    when_destroyed(interp, window, [raw, names = std::move(names)] {
        for (const std::string& name : names) Tcl_UnsetVar2(raw, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
    });
}

}  // namespace vantrel::tk
